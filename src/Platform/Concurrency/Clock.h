#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {

using WallTime = std::chrono::system_clock::time_point;
using MonotonicTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Seconds as clock ticks, rounded to the nearest tick; no value for non-finite seconds or more
// than the clock can hold (a plain duration_cast would be undefined there).
template <typename Ticks = Duration>
std::optional<Ticks> durationFromSeconds(double seconds) {
    const double perSecond = static_cast<double>(Ticks::period::den) / Ticks::period::num;
    const auto ticks = roundedInteger<typename Ticks::rep>(seconds * perSecond);
    if (!ticks) return std::nullopt;
    return Ticks(*ticks);
}

// Wall and monotonic time plus one-shot deadlines. Everything that waits or measures time takes
// a Clock, so tests can drive it with a VirtualClock instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    virtual WallTime now() const = 0;
    virtual MonotonicTime monotonicNow() const = 0;

    // Calls `fire` once, when monotonicNow() has reached `deadline`: on the clock's own timer
    // thread (system clock) or inside VirtualClock::advance. `fire` must be short; it normally
    // posts work to a queue. A `leeway` lets the clock call it up to that much later, so that one
    // wake-up serves several deadlines (never earlier than its deadline). Callbacks falling due
    // together fire in deadline order, ties in scheduling order.
    void callAt(MonotonicTime deadline, std::function<void()> fire,
                Duration leeway = Duration::zero()) {
        schedule(deadline, leeway, std::move(fire));
    }

    void callAfter(Duration delay, std::function<void()> fire,
                   Duration leeway = Duration::zero()) {
        schedule(monotonicNow() + delay, leeway, std::move(fire));
    }

    // The process-wide real clock.
    static std::shared_ptr<Clock> system();

protected:
    virtual void schedule(MonotonicTime deadline, Duration leeway, std::function<void()> fire) = 0;
};

// The first point of the grid `deadline` + k * `interval` (k >= 1) that lies after `now`: the
// next tick of a repeating deadline, which skips the ticks a late one missed instead of
// catching up in a burst. `interval` must be positive.
inline MonotonicTime nextGridDeadline(MonotonicTime deadline, Duration interval,
                                      MonotonicTime now) {
    const auto missed = now > deadline ? (now - deadline) / interval : 0;
    return deadline + (missed + 1) * interval;
}

}  // namespace pelmox
