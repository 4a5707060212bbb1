/*
 * Shifts an instant by whole days in three parts: the date moves by day arithmetic, mktime() turns
 * it back into an instant with the old clock time, and the sub-second part is added last.
 */
#include "Models/LocalCalendarDays.h"

#include <ctime>

#include "Models/LocalCalendar.h"

namespace pelmox::LocalCalendar {

std::optional<WallTime> addingDays(WallTime date, int days) {
    const LocalDateTime local = fields(date);
    // Counting in sys_days carries over month and year ends: 31 January plus 1 becomes 1 February.
    const std::chrono::year_month_day moved{std::chrono::sys_days{local.date()} + std::chrono::days{days}};
    if (!moved.ok()) return std::nullopt;
    std::tm target{};
    target.tm_year = static_cast<int>(moved.year()) - 1900;
    target.tm_mon = static_cast<int>(static_cast<unsigned>(moved.month())) - 1;
    target.tm_mday = static_cast<int>(static_cast<unsigned>(moved.day()));
    target.tm_hour = local.hour;
    target.tm_min = local.minute;
    target.tm_sec = local.second;
    target.tm_isdst = -1;  // the zone decides whether summer time applies on the target day
    const std::time_t seconds = std::mktime(&target);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    // std::tm holds whole seconds only, so the remainder has to be carried over separately.
    const auto fraction = date - std::chrono::floor<std::chrono::seconds>(date);
    return WallTime(std::chrono::seconds(seconds)) + fraction;
}

}  // namespace pelmox::LocalCalendar
