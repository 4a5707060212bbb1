// Sleep and wake: before sleep a discharge is stopped and charging paused, because the
// enforcement loop is frozen while the Mac sleeps; after wake the loop is re-run at once.

#include "PelmoxHelper/ChargeGatePolicy.h"
#include "PelmoxHelper/HelperImpl.h"
#include "Platform/Concurrency/DispatchGroup.h"

namespace pelmox {

void HelperImpl::flushPreSleepPause() {
    DispatchGroup group;
    group.enter();
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    smcQueue_.async([weak, group]() mutable {
        if (auto self = weak.lock()) self->preSleepOnQueue();
        group.leave();
    });
    // The sleep is acknowledged after this whether or not the work has finished.
    group.wait(*clock_, preSleepTimeout);
}

void HelperImpl::preSleepOnQueue() {
    const HelperState snapshot = currentStateSnapshot();
    const bool wasForceDischarging = snapshot.forceDischargeActive;
    if (wasForceDischarging) {
        log_.notice("pre-sleep: aborting active force-discharge before sleep");
        stopForceDischargeInternal(DischargeStopReason::systemWillSleep);
    }
    if (!pollingTimer_) return;
    const auto external = externalPowerConnected();
    if (!ChargeGatePolicy::shouldPauseBeforeSleep(snapshot.chargeLimit, external, wasForceDischarging)) return;
    if (const WriteResult failed = writeChargingPause(currentCapabilities())) {
        log_.error("pre-sleep pause-write failed: {}", failed->description());
        return;
    }
    log_.notice("pre-sleep CHTE pause-write succeeded");
}

void HelperImpl::evaluateOnWake() {
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    smcQueue_.async([weak] {
        if (auto self = weak.lock()) self->wakeOnQueue();
    });
}

// The discharge loop keeps its own timer; a charging loop restarts and ticks at once.
void HelperImpl::wakeOnQueue() {
    if (!pollingTimer_) return;
    const HelperState snapshot = currentStateSnapshot();
    if (snapshot.forceDischargeActive) return;
    if (snapshot.chargeLimit < 20 || snapshot.chargeLimit > 100) return;
    startPollingLoop(snapshot.chargeLimit);
}

}  // namespace pelmox
