#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/DeadlineQueue.h"

namespace pelmox {

// The real clock: wall time from system_clock, monotonic time from steady_clock. Deadlines are
// served by one timer thread per instance, started by the first callAt() and stopped by the
// destructor (or shutdown()), which drops whatever has not fired yet. Clock::system() is one
// process-wide instance whose thread is joined at process exit.
//
// Callbacks run on the timer thread ("pelmox.clock"), one at a time, without any lock held;
// they may call callAt() again. A callback must not throw and must not destroy this clock. The
// thread sleeps until the queue's wake time, so callbacks with leeway share wake-ups; once
// awake it runs everything already due.
class SystemClock final : public Clock {
public:
    SystemClock() = default;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;
    ~SystemClock() override;

    WallTime now() const override;
    MonotonicTime monotonicNow() const override;

    // Stops and joins the timer thread and drops pending callbacks; later callAt() calls are
    // ignored. Waits for a callback that is running. Must not be called from a callback.
    void shutdown();

    std::size_t pendingCount() const;

    // Shuts down the process-wide instance that Clock::system() returns, for good: a program
    // calls it once its own objects have stopped and before its application object goes, so that
    // no timer callback runs, and posts to the GUI thread, while that object is destroyed. Later
    // deadlines on it never fire.
    static void shutdownSystem();

protected:
    void schedule(MonotonicTime deadline, Duration leeway, std::function<void()> fire) override;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    DeadlineQueue pending_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace pelmox
