/*
 * Runs a callback repeatedly by arming one clock call at a time. Each run asks the callback for
 * the next delay and arms again, while wake() replaces the pending call with an immediate one.
 * Arming numbers tell the current call from replaced ones, and the clock and the watch hold only
 * weak references, so neither keeps the object alive.
 */
#include "Platform/Files/WakeableRepetition.h"

#include <chrono>
#include <utility>

namespace pelmox {
namespace {

// Far beyond any watcher's need, and safe to add to the monotonic clock.
constexpr Duration longestDelay = std::chrono::hours(24);

}  // namespace

std::shared_ptr<WakeableRepetition> WakeableRepetition::start(const std::shared_ptr<Clock>& clock,
                                                              Duration firstDelay, Duration leeway, Tick tick) {
    // Arming needs weak_from_this(), which works only once a shared_ptr owns the object, so it
    // cannot be done in the constructor.
    auto repetition = std::make_shared<WakeableRepetition>(Passkey{}, clock, leeway, std::move(tick));
    std::lock_guard lock(repetition->mutex_);
    repetition->armLocked(*clock, clock->monotonicNow() + firstDelay, leeway);
    return repetition;
}

WakeableRepetition::WakeableRepetition(Passkey, const std::shared_ptr<Clock>& clock, Duration leeway, Tick tick)
    : clock_(clock), leeway_(leeway), tick_(std::move(tick)) {}

void WakeableRepetition::wake() {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    if (running_) {
        // The running call may already have looked at the old state, so run() is told to go again
        // at once.
        woken_ = true;
        return;
    }
    const auto clock = clock_.lock();
    if (!clock) return;
    const MonotonicTime now = clock->monotonicNow();
    if (armedFor_ && *armedFor_ <= now) return;  // due anyway
    armLocked(*clock, now, Duration::zero());
}

void WakeableRepetition::wakeOnChanges(DirectoryWatch& watch) {
    std::weak_ptr<WakeableRepetition> weak = weak_from_this();
    auto subscription = watch.observeChanges([weak] {
        if (auto self = weak.lock()) self->wake();
    });
    std::lock_guard lock(mutex_);
    wakeOnChanges_ = std::move(subscription);
}

void WakeableRepetition::armLocked(Clock& clock, MonotonicTime deadline, Duration leeway) {
    // A replaced call is not cancelled but outnumbered: if call 1 waits for a later deadline and
    // wake() arms call 2, call 1 finds arming_ at 2 and returns.
    const std::uint64_t arming = ++arming_;
    armedFor_ = deadline;
    std::weak_ptr<WakeableRepetition> weak = weak_from_this();
    clock.callAt(
        deadline,
        [weak, arming] {
            if (auto self = weak.lock()) self->run(arming);
        },
        leeway);
}

void WakeableRepetition::run(std::uint64_t arming) {
    {
        std::lock_guard lock(mutex_);
        if (ended_ || arming != arming_) return;
        running_ = true;
        woken_ = false;
        armedFor_.reset();
    }
    // The callback runs without the lock, so it can call wake() itself without deadlock.
    const auto delay = tick_();
    std::lock_guard lock(mutex_);
    running_ = false;
    const auto clock = clock_.lock();
    if (!delay || !clock) {
        ended_ = true;
        return;
    }
    const MonotonicTime now = clock->monotonicNow();
    if (woken_) {
        armLocked(*clock, now, Duration::zero());
    } else if (*delay != untilWoken) {
        // untilWoken is Duration::max() and would overflow the addition, so it arms nothing;
        // armedFor_ stays empty and the next wake() arms at once.
        armLocked(*clock, now + std::min<Duration>(*delay, longestDelay), leeway_);
    }
}

}  // namespace pelmox
