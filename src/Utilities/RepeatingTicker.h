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
// replaces it, stop() and destruction end it. A tick already on its way to the main thread when
// the timer ends does not call the closure.
//
// Belongs to the main thread: construct, start, stop and destroy it there. Where the main
// thread waits for the clock's deadlines itself (MainQueue::waitsForDeadlinesOf: the GUI thread
// on the system clock), each tick is timed there and the next one set when it runs, so a tick
// wakes the main thread alone and a busy main thread skips the ticks it missed. Otherwise the
// timer counts on a queue of its own and hands each tick to `mainQueue`, so a busy main thread
// delays ticks without piling them up beyond one per period.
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

    void startOnMainThread(const std::shared_ptr<Run>& run);
    static void tickOnMainAt(std::weak_ptr<Run> weak, MainQueue& queue, MonotonicTime deadline);
    void startOnTimerQueue(const std::shared_ptr<Run>& run);

    std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<SerialQueue> timerQueue_;  // made on first need
    std::unique_ptr<TimerSource> timer_;
    std::shared_ptr<Run> run_;
};

}  // namespace pelmox
