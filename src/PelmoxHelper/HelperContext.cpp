/*
 * Wraps work so that it runs only while the bound owner can still be locked, and hands it to the
 * SMC queue or a started timer.
 */
#include "PelmoxHelper/HelperContext.h"

namespace pelmox {

// The clock member is declared before the queue, so the queue gets the resolved clock, also when
// the source was null.
HelperContext::HelperContext(std::shared_ptr<Clock> clockSource)
    : clock(clockSource ? std::move(clockSource) : Clock::system()), queue(smcQueueLabel, clock) {}

std::function<void()> HelperContext::guarded(std::function<void()> work) const {
    // The weak owner is copied at wrapping time, so work wrapped before bind() would do nothing
    // even later.
    return [owner = owner_, work = std::move(work)] {
        if (const auto alive = owner.lock()) work();
    };
}

void HelperContext::async(std::function<void()> work) { queue.async(guarded(std::move(work))); }

std::unique_ptr<TimerSource> HelperContext::startTimer(Duration firstTick, Duration interval,
                                                       std::function<void()> fire) {
    auto timer = std::make_unique<TimerSource>(queue, clock);
    timer->schedule(firstTick, interval, guarded(std::move(fire)));
    timer->resume();
    return timer;
}

}  // namespace pelmox
