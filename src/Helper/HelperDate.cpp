/*
 * Converts the helper's floating-point dates to and from the system clock and ISO 8601 text. Every
 * conversion goes through Unix seconds, reached by adding or subtracting the fixed distance
 * between the two epochs. Parsing is strictly positional: small helpers read digits and separators
 * at fixed offsets, and a failure at any of them ends as an empty result, not an exception.
 */
#include "Helper/HelperDate.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

constexpr std::int64_t secondsPerDay = 86400;

// Accepts ASCII digits only, so a sign or space inside a field fails. The length check comes
// first, which lets callers probe offsets beyond the end of a short text.
std::optional<int> digitsAt(std::string_view text, std::size_t offset, std::size_t count) {
    if (offset + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool charAt(std::string_view text, std::size_t offset, char expected) {
    return offset < text.size() && text[offset] == expected;
}

// Seconds east of UTC of the zone designator at the end of `text`, from `offset`.
std::optional<int> zoneOffsetSeconds(std::string_view text, std::size_t offset) {
    // The exact length tests reject trailing characters and also guard the access to
    // `text[offset]`, which is not evaluated when the text ends before the designator.
    if (text.size() == offset + 1 && text[offset] == 'Z') return 0;
    if (text.size() != offset + 6 || (text[offset] != '+' && text[offset] != '-')) return std::nullopt;
    const auto hours = digitsAt(text, offset + 1, 2);
    const auto minutes = digitsAt(text, offset + 4, 2);
    if (!hours || !minutes || !charAt(text, offset + 3, ':') || *hours > 23 || *minutes > 59) return std::nullopt;
    const int seconds = *hours * 3600 + *minutes * 60;
    return text[offset] == '-' ? -seconds : seconds;
}

}  // namespace

HelperDate HelperDate::fromWallTime(WallTime time) {
    const double unixSeconds = std::chrono::duration<double>(time.time_since_epoch()).count();
    return HelperDate{unixSeconds - referenceDateUnixSeconds};
}

std::optional<WallTime> HelperDate::wallTime() const {
    // A double near today's dates resolves only a fraction of a microsecond, so a time that went
    // through fromWallTime may come back differing in its last nanosecond digits.
    const double unixNanoseconds = (secondsSinceReferenceDate + referenceDateUnixSeconds) * 1e9;
    const auto nanoseconds = roundedInteger<std::int64_t>(unixNanoseconds);
    if (!nanoseconds) return std::nullopt;
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(*nanoseconds)));
}

std::optional<std::string> HelperDate::iso8601() const {
    if (!std::isfinite(secondsSinceReferenceDate)) return std::nullopt;
    // Flooring before the integer conversion keeps 0.9 s in second 0 and moves -0.5 s to second
    // -1, so the text is never later than the date.
    const auto unixSeconds = roundedInteger<std::int64_t>(std::floor(secondsSinceReferenceDate + referenceDateUnixSeconds));
    if (!unixSeconds) return std::nullopt;
    std::int64_t days = *unixSeconds / secondsPerDay;
    std::int64_t secondOfDay = *unixSeconds % secondsPerDay;
    // Integer division truncates toward zero, so times before 1970 leave a negative remainder. For
    // -1 it gives day 0 and second -1, corrected here to day -1 and second 86399, which prints as
    // 1969-12-31T23:59:59Z.
    if (secondOfDay < 0) {
        secondOfDay += secondsPerDay;
        --days;
    }
    // Bounding the days first keeps the calendar conversion within the years std::chrono can
    // represent; the exact year test follows below.
    if (days < -800000 || days > 3000000) return std::nullopt;  // far outside 0000...9999 anyway
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", year,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return std::string(text);
}

std::optional<HelperDate> HelperDate::fromISO8601(std::string_view text) {
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (!charAt(text, 4, '-') || !charAt(text, 7, '-') || !charAt(text, 10, 'T') || !charAt(text, 13, ':') ||
        !charAt(text, 16, ':')) {
        return std::nullopt;
    }
    const auto zone = zoneOffsetSeconds(text, 19);
    // Hour 24 and a leap second written as 60 are refused.
    if (!zone || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // Catches what the two-digit reads let through, such as month 13 or 30 February, before the
    // conversion to days, which needs a valid date.
    if (!date.ok()) return std::nullopt;
    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    // The offset is subtracted because it counts seconds east of UTC: 17:05:00+02:00 becomes
    // 15:05:00 UTC.
    const std::int64_t unixSeconds = days * secondsPerDay + *hour * 3600 + *minute * 60 + *second - *zone;
    return HelperDate{static_cast<double>(unixSeconds) - referenceDateUnixSeconds};
}

}  // namespace pelmox
