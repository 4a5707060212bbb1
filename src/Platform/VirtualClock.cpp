/*
 * A manually driven clock whose two times and queue of callbacks share one mutex. advance() fixes
 * its target first, then takes due callbacks one by one through takeDue(), which moves time to
 * each deadline, and finally moves to the target. Callbacks run with the mutex released, so they
 * can read the clock or call callAt() without deadlock.
 */
#include "Platform/VirtualClock.h"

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

void VirtualClock::callAt(MonotonicTime deadline, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    pending_.push(deadline, std::move(fire));
}

void VirtualClock::advance(Duration delta) {
    MonotonicTime target;
    {
        std::lock_guard lock(mutex_);
        target = monotonic_ + std::max(delta, Duration::zero());
    }
    while (auto fire = takeDue(target)) {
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

std::function<void()> VirtualClock::takeDue(MonotonicTime target) {
    std::lock_guard lock(mutex_);
    if (pending_.empty() || pending_.nextDeadline() > target) return {};
    auto [deadline, fire] = pending_.pop();
    // An overdue deadline fires at the current time; time never runs backwards.
    if (deadline > monotonic_) moveTo(deadline);
    // An empty function tells advance() that nothing is due, so a null callback becomes one that
    // does nothing.
    if (!fire) return [] {};
    return fire;
}

// Call with mutex_ held. Wall time shifts by the same difference, which keeps an offset made by
// setWallTime().
void VirtualClock::moveTo(MonotonicTime time) {
    wall_ += time - monotonic_;
    monotonic_ = time;
}

}  // namespace pelmox
