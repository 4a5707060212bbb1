/*
 * Computes the length and charge change of a session and formats its duration and time range for
 * display. Day names are relative to the `now` passed in.
 */
#include "Models/History/SessionRecord.h"

#include <cmath>
#include <cstdint>

#include "Models/CachedFormatters.h"
#include "Models/History/UnixTime.h"
#include "Models/LocalCalendar.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

constexpr std::string_view kArrow = " \u2192 ";

// The label of a day that may be neither "Today" nor "Yesterday" falls back to "MMM d".
std::string dayLabel(WallTime date, WallTime now, bool allowToday, bool allowYesterday) {
    if (allowToday && LocalCalendar::isSameDay(date, now)) return "Today";
    if (allowYesterday && LocalCalendar::isDayBefore(date, now)) return "Yesterday";
    return CachedFormatters::monthDay(date);
}

}  // namespace

double SessionRecord::duration() const {
    return secondsBetween(startTime, endTime);
}

double SessionRecord::pctChange() const {
    return std::fabs(endPct - startPct);
}

std::string SessionRecord::durationText() const {
    // Seconds are cut off, not rounded: 7,500 s is 125 minutes and reads "2h 5m", while 59 s reads
    // "0m". A duration that has no integer value reads as "0m" too.
    const std::int64_t minutes = truncatedInteger<std::int64_t>(duration() / 60).value_or(0);
    if (minutes < 60) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

std::string SessionRecord::timeRangeText(WallTime now) const {
    const std::string start = CachedFormatters::clockTime(startTime);
    const std::string end = CachedFormatters::clockTime(endTime);
    if (LocalCalendar::isSameDay(startTime, endTime)) {
        return dayLabel(startTime, now, true, true) + ", " + start + std::string(kArrow) + end;
    }
    // Across midnight the start may be named only "Yesterday" and the end only "Today". A session
    // that ended yesterday therefore shows "Yesterday" on neither side: both days appear as dates.
    return dayLabel(startTime, now, false, true) + " " + start + std::string(kArrow) +
           dayLabel(endTime, now, true, false) + " " + end;
}

}  // namespace pelmox
