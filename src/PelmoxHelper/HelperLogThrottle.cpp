/*
 * Limits log volume with a window that opens at the first line and not on a fixed grid. Lines up
 * to the quota are written and later ones only counted; the flush writes the count through the
 * configured summary and clears the window. Nothing here runs by itself, so the owner uses
 * nextFlush() to learn when to call flushIfDue().
 */
#include "PelmoxHelper/HelperLogThrottle.h"

#include <sstream>

namespace pelmox {
namespace {

std::string secondsText(double seconds) {
    // A stream prints 10.0 as "10", where std::to_string would give "10.000000".
    std::ostringstream text;
    text << seconds;
    return text.str();
}

}  // namespace

HelperLogThrottle::Options HelperLogThrottle::refusals() {
    Options options;
    options.summary = [](std::size_t count, double seconds) {
        return "refused " + std::to_string(count) + " more connections within " + secondsText(seconds) +
               " s (not logged one by one)";
    };
    return options;
}

HelperLogThrottle::Options HelperLogThrottle::connections() {
    Options options;
    options.level = LogLevel::notice;
    options.summary = [](std::size_t count, double seconds) {
        return std::to_string(count) + " more connection lines within " + secondsText(seconds) +
               " s (not logged one by one)";
    };
    return options;
}

void HelperLogThrottle::line(MonotonicTime now, const std::string& text) {
    // An expired window is closed first, so this line opens a new one.
    flushIfDue(now);
    if (!windowStart_) windowStart_ = now;
    // With the default quota of 5, eight lines in one window give five written and three counted.
    if (lines_ < options_.linesPerWindow) {
        ++lines_;
        log_.log(options_.level, "{}", text);
        return;
    }
    ++unlogged_;
}

void HelperLogThrottle::flushIfDue(MonotonicTime now) {
    if (windowStart_ && now - *windowStart_ >= options_.window) flush();
}

void HelperLogThrottle::flush() {
    if (unlogged_ > 0 && options_.summary) {
        log_.log(options_.level, "{}", options_.summary(unlogged_, std::chrono::duration<double>(options_.window).count()));
    }
    windowStart_.reset();
    lines_ = 0;
    unlogged_ = 0;
}

std::optional<MonotonicTime> HelperLogThrottle::nextFlush() const {
    if (!windowStart_ || unlogged_ == 0) return std::nullopt;
    return *windowStart_ + options_.window;
}

}  // namespace pelmox
