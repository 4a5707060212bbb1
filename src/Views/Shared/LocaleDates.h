#pragma once

#include <string>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Dates as the person's locale writes them (QLocale's default), in the local time zone.

// "MMM d" with the locale's month names: "Jan 5".
std::string localeMonthDay(WallTime date);
// The locale's short date: "1/5/25" in English (US).
std::string localeShortDate(WallTime date);

// The locale's hour and minutes, on its 12- or 24-hour clock: "3:05 PM", "15:05".
std::string localeHourMinute(WallTime date);
// The abbreviated weekday name: "Tue".
std::string localeWeekday(WallTime date);

}  // namespace pelmox
