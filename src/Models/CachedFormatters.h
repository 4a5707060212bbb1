#pragma once

#include <string>

#include "Models/DecimalFormatter.h"
#include "Models/LocalCalendar.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The shared date and number texts of the user interface: one look and one way of writing
// numbers in every view. Dates are in the local time zone (TZ); dates and numbers take the fixed
// English (US) rendering whatever the process locale, except that the time of day has 24 hours
// where the person's locale (LC_TIME) writes it so. Thread-safe while no thread changes the
// locale.
namespace CachedFormatters {

// Whether the locale of LC_TIME writes the time of day with 24 hours (its time format has no
// 12-hour field). The C and POSIX locales state no choice of a person: false.
bool localeUses24HourClock();

// "MMM d": Jan 5.
std::string monthDay(WallTime date);
// "EEE ha": Mon 3PM, Sun 12AM; "Mon 15:00" with a 24-hour locale.
std::string weekdayHour(WallTime date);
// "h:mm a": 3:05 PM, 12:00 AM; "15:05", "00:00" with a 24-hour locale.
std::string clockTime(WallTime date);
// "yyyy-MM-dd": 2025-01-05. The key of a local calendar day in daily records.
std::string dayKey(WallTime date);
// The same, from calendar fields already read.
std::string dayKey(const LocalDateTime& local);

inline constexpr DecimalFormatter watts0{0};
inline constexpr DecimalFormatter watts1{1};
inline constexpr DecimalFormatter watts2{2};

// A chart-axis date for a visible range of `span` seconds: over 2 days monthDay, over 6 hours
// weekdayHour, else clockTime.
std::string axisLabel(WallTime date, double span);

// "12.3 W". Fraction digits 0 and 2 are honoured; any other count writes one digit. Unsigned
// texts show the magnitude; signed ones put "+" before a value that is not negative. A value
// that rounds to zero is zero ("+0 W"); NaN and infinities write the number "0".
std::string wattage(double watts, int fractionDigits, bool isSigned);
// "12.3W": like wattage with no space, and the minus sign stays also when unsigned.
std::string wattageCompact(double watts, int fractionDigits, bool isSigned);
// "12.60 V".
std::string voltage(double volts);
// "500 mWh", "1.00 Wh", "10.0 Wh", "1.50 kWh": the unit follows the size.
std::string energy(double wattHours);

}  // namespace CachedFormatters
}  // namespace pelmox
