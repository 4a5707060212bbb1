#pragma once

#include <chrono>
#include <string_view>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Calendar fields of an instant in the process's local time zone (TZ, read through tzset()).
// Thread-safe; a change of TZ takes effect after the next tzset().
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0;
    int second = 0;

    std::chrono::year_month_day date() const;
};

namespace LocalCalendar {

LocalDateTime fields(WallTime date);

// Both instants fall on the same local calendar day.
bool isSameDay(WallTime a, WallTime b);
// `date` falls on the local calendar day before the one of `now` (calendar days, so a 23- or
// 25-hour day around a clock change still counts as one day).
bool isDayBefore(WallTime date, WallTime now);

// Midnight (or the first existing instant) of the local day of `date`.
WallTime startOfDay(WallTime date);
// The same, from `local`, the fields(date) that the caller already holds.
WallTime startOfDay(WallTime date, const LocalDateTime& local);

// English abbreviated month name ("Jan"); empty outside 1-12.
std::string_view monthAbbreviation(int month);

}  // namespace LocalCalendar
}  // namespace pelmox
