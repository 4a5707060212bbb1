/*
 * Turns wall times and power figures into the short texts shown to people, and days into sortable
 * keys. Times are first split into local calendar fields; axisLabel then picks one of three time
 * formats by the span of the axis. Figures pass through shared decimal formatters chosen by their
 * number of decimals, with the unit added last. Hours follow the process's LC_TIME locale, while
 * day keys and English weekday names do not.
 */
#include "Models/CachedFormatters.h"

#include <langinfo.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "Models/LocalCalendar.h"

namespace pelmox::CachedFormatters {
namespace {

constexpr double kMonthDaySpan = 172800;   // 2 days
constexpr double kWeekdayHourSpan = 21600;  // 6 hours

// Hours 0 and 12 both read 12; 13 reads 1.
int hour12(const LocalDateTime& local) {
    return local.hour % 12 == 0 ? 12 : local.hour % 12;
}

const char* dayPeriod(const LocalDateTime& local) {
    return local.hour < 12 ? "AM" : "PM";
}

// The decimal digits of `value` (not negative) into `text`, right-aligned to end before `end`,
// over the zeros already there.
void writeDigits(std::string& text, std::size_t end, int value) {
    // Zero writes nothing and leaves the zeros in place. For 7 ending at 7, only index 6 changes,
    // giving "07".
    for (; value > 0; value /= 10) text[--end] = static_cast<char>('0' + value % 10);
}

std::string_view weekdayAbbreviation(const LocalDateTime& local) {
    static constexpr std::array<std::string_view, 7> names{"Sun", "Mon", "Tue", "Wed",
                                                           "Thu", "Fri", "Sat"};
    // c_encoding counts from Sunday as 0, which fixes the order of the names.
    const std::chrono::weekday weekday{std::chrono::sys_days{local.date()}};
    return names[weekday.c_encoding()];
}

// Any count other than 0 or 2 gets one decimal.
const DecimalFormatter& formatterFor(int fractionDigits) {
    if (fractionDigits == 2) return watts2;
    if (fractionDigits == 0) return watts0;
    return watts1;
}

std::string number(const DecimalFormatter& formatter, double value) {
    return formatter.string(value).value_or("0");
}

// The text of `shown` with "+" in front when signed and not negative. A finite value is judged
// by its text, so one that rounds to zero counts as zero, whichever side it came from.
std::string signedNumber(double shown, int fractionDigits, bool isSigned) {
    std::string text = number(formatterFor(fractionDigits), shown);
    if (!isSigned) return text;
    // Infinity is judged by its value and gets the plus; NaN fails the comparison and gets none.
    const bool notNegative = std::isfinite(shown) ? text.front() != '-' : shown >= 0;
    return notNegative ? "+" + text : text;
}

}  // namespace

std::string monthDay(WallTime date) {
    const LocalDateTime local = LocalCalendar::fields(date);
    return std::string(LocalCalendar::monthAbbreviation(local.month)) + " " +
           std::to_string(local.day);
}

bool localeUses24HourClock() {
    // A null locale only asks for the current one. A program that never sets a locale runs in "C",
    // which counts as 12-hour here.
    const char* name = std::setlocale(LC_TIME, nullptr);
    if (name == nullptr) return false;
    const std::string_view locale(name);
    if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return false;
    // The locale's time format decides: %I, %l or %r in it means a 12-hour clock.
    const std::string_view format(nl_langinfo(T_FMT));
    return format.find("%I") == std::string_view::npos && format.find("%l") == std::string_view::npos &&
           format.find("%r") == std::string_view::npos;
}

// Minutes are dropped, not rounded: 14:35 on a Tuesday reads "Tue 14:00" or "Tue 2PM".
std::string weekdayHour(WallTime date) {
    const LocalDateTime local = LocalCalendar::fields(date);
    if (localeUses24HourClock()) {
        std::array<char, 32> buffer{};
        std::snprintf(buffer.data(), buffer.size(), " %02d:00", local.hour);
        return std::string(weekdayAbbreviation(local)) + buffer.data();
    }
    return std::string(weekdayAbbreviation(local)) + " " + std::to_string(hour12(local)) +
           dayPeriod(local);
}

// Five past midnight reads "00:05" or "12:05 AM".
std::string clockTime(WallTime date) {
    const LocalDateTime local = LocalCalendar::fields(date);
    std::array<char, 32> buffer{};
    if (localeUses24HourClock()) {
        std::snprintf(buffer.data(), buffer.size(), "%02d:%02d", local.hour, local.minute);
    } else {
        std::snprintf(buffer.data(), buffer.size(), "%d:%02d %s", hour12(local), local.minute, dayPeriod(local));
    }
    return buffer.data();
}

std::string dayKey(WallTime date) {
    return dayKey(LocalCalendar::fields(date));
}

std::string dayKey(const LocalDateTime& local) {
    // The digit writer needs values that fit their fields: a year of 12345 would run past the
    // start of the string, and a negative number would write nothing. Such dates go through
    // snprintf instead.
    const bool fixedWidth = local.year >= 0 && local.year <= 9999 && local.month >= 0 &&
                            local.month <= 99 && local.day >= 0 && local.day <= 99;
    if (!fixedWidth) {
        std::array<char, 32> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d", local.year, local.month,
                      local.day);
        return buffer.data();
    }
    // Written digit by digit: every stored sample needs its day's key, and snprintf's reading
    // of the format would cost more than the digits.
    std::string key = "0000-00-00";
    // Each end is one past its field, so the dashes at indexes 4 and 7 stay untouched.
    writeDigits(key, 4, local.year);
    writeDigits(key, 7, local.month);
    writeDigits(key, 10, local.day);
    return key;
}

// Both limits are exclusive: a span of exactly 2 days still shows weekday and hour, and exactly 6
// hours shows the clock time.
std::string axisLabel(WallTime date, double span) {
    if (span > kMonthDaySpan) return monthDay(date);
    if (span > kWeekdayHourSpan) return weekdayHour(date);
    return clockTime(date);
}

std::string wattage(double watts, int fractionDigits, bool isSigned) {
    // Unsigned text shows the magnitude alone, so -12.3 reads as 12.3; wattageCompact keeps the
    // minus.
    const double shown = isSigned ? watts : std::fabs(watts);
    return signedNumber(shown, fractionDigits, isSigned) + " W";
}

std::string wattageCompact(double watts, int fractionDigits, bool isSigned) {
    return signedNumber(watts, fractionDigits, isSigned) + "W";
}

std::string voltage(double volts) {
    return number(watts2, volts) + " V";
}

// The unit is chosen before rounding. 0.25 Wh becomes 250 mWh, and 1500 Wh is divided to 1.5 for
// kWh. Negative amounts fall under the first case and show in mWh.
std::string energy(double wattHours) {
    if (wattHours < 1) return number(watts0, wattHours * 1000) + " mWh";
    if (wattHours < 10) return number(watts2, wattHours) + " Wh";
    if (wattHours < 1000) return number(watts1, wattHours) + " Wh";
    return number(watts2, wattHours / 1000) + " kWh";
}

}  // namespace pelmox::CachedFormatters
