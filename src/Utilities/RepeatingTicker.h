#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/SerialQueue.h"

namespace pelmox {

class TimerSource;

// Calls a closure on the main thread at a fixed period, for a view that refreshes itself (the
// dashboard reloads its energy figures every 5 seconds). Holds at most one timer: start()
// replaces it, stop() and destruction end it. The timer holds the closure, not the ticker, and
// a tick already on its way to the main thread when the timer ends does not call it.
//
// Belongs to the main thread: construct, start, stop and destroy it there. The timer counts on
// its own queue and only hands each tick to `mainQueue`, so a busy main thread delays ticks
// without piling them up beyond one per period.
class RepeatingTicker {
public:
    explicit RepeatingTicker(std::shared_ptr<MainQueue> mainQueue,
                             std::shared_ptr<Clock> clock = Clock::system());
    RepeatingTicker(const RepeatingTicker&) = delete;
    RepeatingTicker& operator=(const RepeatingTicker&) = delete;
    ~RepeatingTicker();

    // Stops any current timer, then calls `tick` every `interval`, the first time one interval
    // from now. An interval of zero or less ticks once.
    void start(Duration interval, std::function<void()> tick);
    void stop();

private:
    struct Run;

    std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<Clock> clock_;
    SerialQueue timerQueue_;
    std::unique_ptr<TimerSource> timer_;
    std::shared_ptr<Run> run_;
};

}  // namespace pelmox
