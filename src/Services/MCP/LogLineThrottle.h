#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace pelmox {

// Lets the first of a run of like events through and counts the rest, so that a flood of them
// (connections refused or cut while another program hammers the endpoint) costs one log line
// per window instead of one each, and cannot push the diagnostic history out of the log store.
// Pure bookkeeping: the caller supplies the time and runs the timer that ends a window.
class LogLineThrottle {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit LogLineThrottle(std::chrono::steady_clock::duration window) : window_(window) {}

    struct Admission {
        bool logNow = false;       // write this event's own line now
        std::size_t unreported = 0;  // events held back before it and not reported yet
    };

    // An event at `now`: the first one outside a window is let through and opens a window;
    // the others are held back and counted.
    Admission admit(TimePoint now);

    // The end of the current window, when events are held back (the caller's timer then calls
    // endWindow); none otherwise.
    std::optional<TimePoint> pendingReport() const;

    // At the end of a window: the number of events held back in it, to be reported in one line.
    // While that is more than none the flood goes on, so a new window starts at `now`.
    std::size_t endWindow(TimePoint now);

private:
    std::chrono::steady_clock::duration window_;
    std::optional<TimePoint> windowEnd_;
    std::size_t held_ = 0;
};

}  // namespace pelmox
