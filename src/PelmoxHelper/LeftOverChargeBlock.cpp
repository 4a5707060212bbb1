/*
 * Works out at boot whether charging may still be held, and arms a timer that runs the caller's
 * release function. The timer firing does not clear held_; only settle() or another note() changes
 * it.
 */
#include "PelmoxHelper/LeftOverChargeBlock.h"

#include <algorithm>

namespace pelmox {

LeftOverChargeBlock::LeftOverChargeBlock(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys)
    : context_(context), store_(store), keys_(keys) {}

void LeftOverChargeBlock::note() {
    held_ = store_.snapshot().hasLimitSet() || keys_.chargeInhibitEngaged() ||
            (!store_.loadedAtBoot() && keys_.nativeLimitBelowFull());
    if (held_) context_.log.notice("charging may be held by an earlier run — released unless a limit is enforced");
}

void LeftOverChargeBlock::releaseAt(MonotonicTime deadline, std::function<void()> release) {
    // A deadline already past gives a zero delay rather than a negative one.
    const Duration delay = std::max(deadline - context_.clock->monotonicNow(), Duration::zero());
    releaseTimer_ = context_.startTimer(delay, Duration::zero(), [this, release = std::move(release)] {
        releaseTimer_.reset();
        release();
    });
}

void LeftOverChargeBlock::settle() {
    held_ = false;
    // No timer exists if releaseAt() was never called or its timer has already fired.
    if (!releaseTimer_) return;
    releaseTimer_->cancel();
    releaseTimer_.reset();
}

}  // namespace pelmox
