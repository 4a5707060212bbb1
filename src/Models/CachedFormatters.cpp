#include "Models/CachedFormatters.h"

#include <array>
#include <cstdio>

#include "Models/LocalCalendar.h"

namespace pelmox::CachedFormatters {

std::string clockTime(WallTime date) {
    const LocalDateTime local = LocalCalendar::fields(date);
    const int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%d:%02d %s", hour12, local.minute,
                  local.hour < 12 ? "AM" : "PM");
    return buffer.data();
}

std::string monthDay(WallTime date) {
    const LocalDateTime local = LocalCalendar::fields(date);
    return std::string(LocalCalendar::monthAbbreviation(local.month)) + " " +
           std::to_string(local.day);
}

}  // namespace pelmox::CachedFormatters
