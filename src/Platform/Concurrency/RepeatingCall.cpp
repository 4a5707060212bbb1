/*
 * Builds a repeating timer from one-shot deadlines: each firing runs the tick, then arms the next.
 */
#include "Platform/Concurrency/RepeatingCall.h"

#include <utility>

namespace pelmox {
namespace {

struct Repetition {
    // Weak because the clock holds the pending callback, which owns this object; a strong pointer
    // would form a cycle.
    std::weak_ptr<Clock> clock;
    Duration interval;
    Duration leeway;
    std::function<bool()> tick;
};

void arm(const std::shared_ptr<Repetition>& repetition, Clock& clock, MonotonicTime deadline) {
    clock.callAt(
        deadline,
        [repetition, deadline] {
            if (!repetition->tick()) return;
            const auto clock = repetition->clock.lock();
            if (!clock) return;
            // Counts from the planned deadline: with interval 10, a tick due at 100 but run at 103
            // is next due at 110, not 113.
            arm(repetition, *clock,
                nextGridDeadline(deadline, repetition->interval, clock->monotonicNow()));
        },
        repetition->leeway);
}

}  // namespace

void callRepeatedly(const std::shared_ptr<Clock>& clock, Duration interval, Duration leeway,
                    std::function<bool()> tick) {
    auto repetition = std::make_shared<Repetition>(Repetition{clock, interval, leeway, std::move(tick)});
    arm(repetition, *clock, clock->monotonicNow() + interval);
}

}  // namespace pelmox
