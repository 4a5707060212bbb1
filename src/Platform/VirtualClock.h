#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/DeadlineQueue.h"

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

    // A deadline at or before now fires on the next advance(), even advance(Duration::zero()).
    void callAt(MonotonicTime deadline, std::function<void()> fire) override;

    // Moves time forward by `delta` (negative counts as zero). Due callbacks fire in deadline
    // order, ties in scheduling order; while one fires, the clock reads its deadline, so a
    // deadline it schedules inside the advanced range fires during this same advance.
    void advance(Duration delta);

    // Moves the wall clock only (day changes, DST, the user setting the date); monotonic time
    // and pending deadlines stay where they are.
    void setWallTime(WallTime wall);

    std::size_t pendingCount() const;

private:
    // Pops the next callback due by `target` and moves time to its deadline; empty if none.
    std::function<void()> takeDue(MonotonicTime target);
    void moveTo(MonotonicTime time);

    mutable std::mutex mutex_;
    WallTime wall_;
    MonotonicTime monotonic_;
    DeadlineQueue pending_;
};

}  // namespace pelmox
