#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/DeadlineQueue.h"

namespace pelmox {

// A clock that moves only when told to, for tests. Wall and monotonic time start at fixed
// values; advance() moves both and fires the callbacks that fall due, on the calling thread.
// callAt() and the readers may be used from any thread; advance() and setWallTime() from one
// thread at a time and never from inside a callback.
class VirtualClock final : public Clock {
public:
    static WallTime defaultWallStart();      // 2026-01-01T00:00:00Z
    static MonotonicTime monotonicOrigin();  // the same for every instance

    explicit VirtualClock(WallTime wallStart = defaultWallStart());

    WallTime now() const override;
    MonotonicTime monotonicNow() const override;

    // Moves time forward by `delta` (negative counts as zero), waking as the system clock
    // would: at each wake time of the pending callbacks within the range (a callback's deadline,
    // or with leeway the moment that serves several, see DeadlineQueue::wakeTime) the clock
    // stops and fires everything due, in deadline order, ties in scheduling order; a deadline a
    // callback schedules inside the advanced range fires during this same advance. A callback
    // whose wake time is at or before now fires on the next advance(), even
    // advance(Duration::zero()).
    void advance(Duration delta);

    // Moves the wall clock only (day changes, DST, the user setting the date); monotonic time
    // and pending deadlines stay where they are.
    void setWallTime(WallTime wall);

    std::size_t pendingCount() const;

protected:
    void schedule(MonotonicTime deadline, Duration leeway, std::function<void()> fire) override;

private:
    // Pops the next callback due by `target`, first moving time to the wake time that serves it;
    // empty if none.
    std::function<void()> takeDue(MonotonicTime target, bool& awake);
    void moveTo(MonotonicTime time);

    mutable std::mutex mutex_;
    WallTime wall_;
    MonotonicTime monotonic_;
    DeadlineQueue pending_;
};

}  // namespace pelmox
