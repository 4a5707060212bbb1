#pragma once

#include <string>

#include "Platform/Clock.h"

namespace pelmox {

// Shared date texts in a fixed English (US) rendering, in the local time zone, whatever the
// process locale. Thread-safe.
namespace CachedFormatters {

// "h:mm a": 3:05 PM, 12:00 AM.
std::string clockTime(WallTime date);
// "MMM d": Jan 5.
std::string monthDay(WallTime date);

}  // namespace CachedFormatters
}  // namespace pelmox
