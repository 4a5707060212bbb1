#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/NumericConversion.h"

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
    // posts work to a queue. Deadlines fire in deadline order, ties in scheduling order.
    virtual void callAt(MonotonicTime deadline, std::function<void()> fire) = 0;

    void callAfter(Duration delay, std::function<void()> fire) {
        callAt(monotonicNow() + delay, std::move(fire));
    }

    // The process-wide real clock.
    static std::shared_ptr<Clock> system();
};

}  // namespace pelmox
