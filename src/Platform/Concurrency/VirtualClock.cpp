#include "Platform/Concurrency/VirtualClock.h"

#include <algorithm>
#include <utility>

namespace pelmox {

WallTime VirtualClock::defaultWallStart() {
    using namespace std::chrono;
    return sys_days{year{2026} / January / 1};
}

MonotonicTime VirtualClock::monotonicOrigin() {
    // Away from the epoch, so that code subtracting an interval from "now" stays positive.
    return MonotonicTime{} + std::chrono::hours(24 * 365);
}

VirtualClock::VirtualClock(WallTime wallStart) : wall_(wallStart), monotonic_(monotonicOrigin()) {}

WallTime VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

MonotonicTime VirtualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

void VirtualClock::schedule(MonotonicTime deadline, Duration leeway, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    pending_.push(deadline, std::move(fire), leeway);
}

void VirtualClock::advance(Duration delta) {
    MonotonicTime target;
    {
        std::lock_guard lock(mutex_);
        target = monotonic_ + std::max(delta, Duration::zero());
    }
    bool awake = false;  // while the callbacks of a wake-up run
    while (auto fire = takeDue(target, awake)) {
        fire();
    }
    std::lock_guard lock(mutex_);
    moveTo(target);
}

void VirtualClock::setWallTime(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

std::size_t VirtualClock::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::function<void()> VirtualClock::takeDue(MonotonicTime target, bool& awake) {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return {};
    // What is due fires at the current time (time never runs backwards); otherwise time moves
    // to the next wake time, where the earliest callback is due.
    if (!pending_.isDue(monotonic_, awake)) {
        const MonotonicTime wake = pending_.wakeTime();
        if (wake > target) return {};
        moveTo(wake);
    }
    awake = true;
    auto fire = pending_.pop().fire;
    if (!fire) return [] {};
    return fire;
}

void VirtualClock::moveTo(MonotonicTime time) {
    wall_ += time - monotonic_;
    monotonic_ = time;
}

}  // namespace pelmox
