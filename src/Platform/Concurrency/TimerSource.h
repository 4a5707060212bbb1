#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"

namespace pelmox {

// A repeating timer whose handler runs on a SerialQueue, driven by a Clock. Created idle:
// schedule() sets the timing and handler, resume() starts it. Ticks lie on a fixed grid
// (first deadline + k * interval), so lateness never accumulates; a tick that fires more
// than an interval late runs the handler once and continues at the next grid point after
// now, skipping the missed ones instead of catching up in a burst.
//
// All members are safe from any thread, including from the handler. The queue is retained
// when given as a shared_ptr; given by reference, ticks after its destruction do nothing.
// Destroying the TimerSource cancels it.
class TimerSource {
public:
    TimerSource(std::shared_ptr<SerialQueue> queue, std::shared_ptr<Clock> clock = Clock::system());
    TimerSource(SerialQueue& queue, std::shared_ptr<Clock> clock = Clock::system());
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;
    ~TimerSource();

    // First tick at now + initialDelay, then every `interval`; an interval of zero or less
    // ticks once. Each tick may come up to `leeway` after its grid point, so that the clock can
    // serve it in a wake-up it makes anyway; the grid itself does not move. Replaces any
    // earlier schedule: its pending ticks and queued handler runs are dropped. Takes effect at
    // once when resumed, else at resume().
    void schedule(Duration initialDelay, Duration interval, std::function<void()> handler,
                  Duration leeway = Duration::zero());

    // Starts ticking. Does nothing when already running or cancelled.
    void resume();
    void start() { resume(); }

    // Stops for good. Never waits: a handler run already under way completes; no later tick
    // runs the handler. Later schedule() and resume() calls are ignored.
    void cancel();
    bool isCancelled() const;

private:
    struct State;

    static void arm(const std::shared_ptr<State>& state, std::uint64_t generation,
                    MonotonicTime deadline, Duration leeway);
    static void fire(const std::weak_ptr<State>& weakState, std::uint64_t generation,
                     MonotonicTime deadline, bool onQueue);
    static void runHandler(const std::shared_ptr<State>& state, std::uint64_t generation);

    std::shared_ptr<SerialQueue> retainedQueue_;
    std::shared_ptr<State> state_;
};

}  // namespace pelmox
