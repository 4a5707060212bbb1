#include "Models/LocalCalendar.h"

#include <array>
#include <ctime>
#include <optional>

namespace pelmox {

std::chrono::year_month_day LocalDateTime::date() const {
    return std::chrono::year_month_day{std::chrono::year{year},
                                       std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}};
}

namespace LocalCalendar {

LocalDateTime fields(WallTime date) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    const std::time_t time = static_cast<std::time_t>(seconds.time_since_epoch().count());
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return {};
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool isSameDay(WallTime a, WallTime b) {
    return fields(a).date() == fields(b).date();
}

bool isDayBefore(WallTime date, WallTime now) {
    const std::chrono::sys_days today{fields(now).date()};
    return std::chrono::sys_days{fields(date).date()} == today - std::chrono::days{1};
}

WallTime startOfDay(WallTime date) {
    return startOfDay(date, fields(date));
}

namespace {

std::optional<long> utcOffsetSeconds(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return std::nullopt;
    return local.tm_gmtoff;
}

// Midnight by subtracting the time of day: right whenever the zone's offset is the same a few
// hours either side of that midnight and at `date`, so the day had no clock change before `date`
// and its midnight is neither skipped nor repeated. Spares mktime(), which looks at the zone file
// again on every call; days with a clock change near midnight still go to it.
std::optional<std::time_t> midnightWithoutClockChange(WallTime date, const LocalDateTime& local) {
    constexpr std::time_t kLongestClockChange = 3 * 3600;
    const std::time_t time =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count());
    const std::time_t midnight = time - (local.hour * 3600 + local.minute * 60 + local.second);
    const auto offset = utcOffsetSeconds(time);
    if (!offset || utcOffsetSeconds(midnight) != offset ||
        utcOffsetSeconds(midnight - kLongestClockChange) != offset ||
        utcOffsetSeconds(midnight + kLongestClockChange) != offset) {
        return std::nullopt;
    }
    return midnight;
}

}  // namespace

WallTime startOfDay(WallTime date, const LocalDateTime& local) {
    if (const auto midnight = midnightWithoutClockChange(date, local)) {
        return WallTime(std::chrono::seconds(*midnight));
    }
    std::tm midnight{};
    midnight.tm_year = local.year - 1900;
    midnight.tm_mon = local.month - 1;
    midnight.tm_mday = local.day;
    midnight.tm_isdst = -1;  // let the zone decide whether summer time applies at midnight
    const std::time_t start = std::mktime(&midnight);
    if (start == static_cast<std::time_t>(-1)) return date;
    return WallTime(std::chrono::seconds(start));
}

std::string_view monthAbbreviation(int month) {
    static constexpr std::array<std::string_view, 12> names{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12) return {};
    return names[static_cast<std::size_t>(month - 1)];
}

}  // namespace LocalCalendar
}  // namespace pelmox
