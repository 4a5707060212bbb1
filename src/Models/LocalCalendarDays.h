#pragma once

#include <optional>

#include "Platform/Concurrency/Clock.h"

namespace pelmox::LocalCalendar {

// `date` moved by whole local calendar days, keeping its local time of day (so across a
// clock change the distance is 23 or 25 hours). No value when the local calendar cannot form
// the result. Reads the process's time zone like the rest of LocalCalendar.
std::optional<WallTime> addingDays(WallTime date, int days);

}  // namespace pelmox::LocalCalendar
