/*
 * Keeps a flood of refusals from flooding the log. A window opens with the first refusal, not by
 * the clock, and closes in flush(), reached either through the caller's timer or through the next
 * refusal that comes late.
 */
#include "PelmoxHelper/HelperRefusalLog.h"

namespace pelmox {

void HelperRefusalLog::refused(MonotonicTime now, const std::string& why) {
    flushIfDue(now);
    if (!windowStart_) windowStart_ = now;
    if (lines_ < options_.linesPerWindow) {
        ++lines_;
        log_.error("refusing connection {}", why);
        return;
    }
    ++unlogged_;
}

void HelperRefusalLog::flushIfDue(MonotonicTime now) {
    if (windowStart_ && now - *windowStart_ >= options_.window) flush();
}

void HelperRefusalLog::flush() {
    if (unlogged_ > 0) {
        log_.error("refused {} more connections within {} s (not logged one by one)", unlogged_,
                   std::chrono::duration<double>(options_.window).count());
    }
    windowStart_.reset();
    lines_ = 0;
    unlogged_ = 0;
}

std::optional<MonotonicTime> HelperRefusalLog::nextFlush() const {
    // Without a count there is no summary line to wake for.
    if (!windowStart_ || unlogged_ == 0) return std::nullopt;
    return *windowStart_ + options_.window;
}

}  // namespace pelmox
