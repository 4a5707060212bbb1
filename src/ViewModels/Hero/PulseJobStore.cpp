/*
 * Double-buffers the hero's moving parts: a pass fills the pending lists after begin(), commit()
 * publishes them, and replay() reads the live lists alone, so a half-recorded pass is not shown.
 */
#include "ViewModels/Hero/PulseJobStore.h"

#include <utility>

namespace pelmox {

void PulseJobStore::begin() {
    pending_.clear();
    pendingEffects_.clear();
}

void PulseJobStore::add(Job job) { pending_.push_back(std::move(job)); }

void PulseJobStore::addEffect(Effect effect) { pendingEffects_.push_back(std::move(effect)); }

void PulseJobStore::commit() {
    live_ = pending_;
    effects_ = pendingEffects_;
}

void PulseJobStore::replay(Canvas& canvas, double time, const PulseStroke& stroke) const {
    for (const Effect& effect : effects_) effect(canvas, time);
    // Without a stroke function the effects still play; calling an empty std::function would
    // throw.
    if (!stroke) return;
    for (const Job& job : live_) {
        if (FlowingPulse::pathLength(job.segments) > 0) stroke(job, time + job.phase);
    }
}

}  // namespace pelmox
