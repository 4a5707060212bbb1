/*
 * Turns the system's sleep and wake messages into work on the SMC queue. Sleep waits briefly for
 * its work, since the system is about to stop; wake only queues and returns. Both paths touch
 * charging only if its loop is already running, but a force-discharge is stopped before sleep
 * regardless.
 */
#include "PelmoxHelper/HelperSleepWake.h"

#include "PelmoxHelper/ChargeGatePolicy.h"
#include "Platform/Concurrency/DispatchGroup.h"

namespace pelmox {

HelperSleepWake::HelperSleepWake(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                                 const HelperSensors& sensors, ChargeLimitEnforcer& charge, ForceDischarge& discharge)
    : context_(context), store_(store), keys_(keys), sensors_(sensors), charge_(charge), discharge_(discharge) {}

void HelperSleepWake::observe(std::shared_ptr<PowerEvents> events) {
    observer_ = std::make_unique<SystemPowerObserver>(std::move(events),
                                                      context_.guarded([this] { flushPreSleepPause(); }),
                                                      context_.guarded([this] { evaluateOnWake(); }));
    observer_->start();
}

void HelperSleepWake::flushPreSleepPause() {
    DispatchGroup group;
    group.enter();
    // The owner is locked before the object is touched, so work that runs after teardown does
    // nothing yet still leaves the group. The group is captured by value, as the job may outlive
    // the wait.
    context_.queue.async([owner = context_.owner(), this, group]() mutable {
        if (const auto alive = owner.lock()) preSleep();
        group.leave();
    });
    // The sleep is acknowledged after this whether or not the work has finished.
    group.wait(*context_.clock, preSleepTimeout);
}

void HelperSleepWake::preSleep() {
    // Taken before the discharge is stopped, so the pause decision still sees the limit and flag
    // from before.
    const HelperState snapshot = store_.snapshot();
    const bool wasForceDischarging = snapshot.forceDischargeActive;
    if (wasForceDischarging) {
        context_.log.notice("pre-sleep: aborting active force-discharge before sleep");
        discharge_.stopByItself(DischargeStopReason::systemWillSleep);
    }
    if (!charge_.isRunning()) return;
    const auto external = sensors_.externalPowerConnected();
    if (!ChargeGatePolicy::shouldPauseBeforeSleep(snapshot.chargeLimit, external, wasForceDischarging)) return;
    if (const auto failed = charge_.writePause(keys_.capabilities())) {
        context_.log.error("pre-sleep pause-write failed: {}", failed->description());
        return;
    }
    context_.log.notice("pre-sleep CHTE pause-write succeeded");
}

void HelperSleepWake::evaluateOnWake() {
    context_.async([this] { wake(); });
}

void HelperSleepWake::wake() {
    if (!charge_.isRunning()) return;
    const HelperState snapshot = store_.snapshot();
    if (snapshot.forceDischargeActive) return;
    // Both bounds count: 20 and 100 restart the loop, 19 and 101 leave it as it is.
    if (snapshot.chargeLimit < 20 || snapshot.chargeLimit > 100) return;
    charge_.start(snapshot.chargeLimit);
}

}  // namespace pelmox
