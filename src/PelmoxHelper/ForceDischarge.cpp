/*
 * Drains the battery with the adapter inflow disabled and makes sure that ends. start() checks the
 * preconditions, writes the discharge keys, records forceDischargeActive and sees to it that the
 * ChargeLimitEnforcer loop runs, because that flag turns the loop's ticks into discharge ticks.
 * The user, the watchdog, a withdrawn keep-awake, crash recovery or a reverted state can end the
 * discharge, and each path switches the keys off. The stored flag, the power assertion, the
 * clamshell keep-awake and the lowest level seen must be cleaned up together.
 */
#include "PelmoxHelper/ForceDischarge.h"

#include <string>

#include "PelmoxHelper/ChargeGatePolicy.h"

namespace pelmox {

ForceDischarge::ForceDischarge(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                               const HelperSensors& sensors, ClamshellKeepAwake& clamshell,
                               ChargeLimitEnforcer& charge, TopUpGeneration& topUps,
                               std::shared_ptr<PowerAssertions> powerAssertions, std::function<void()> stoppedByItself)
    : context_(context),
      store_(store),
      keys_(keys),
      sensors_(sensors),
      clamshell_(clamshell),
      charge_(charge),
      topUps_(topUps),
      assertions_(std::move(powerAssertions)),
      stoppedByItself_(std::move(stoppedByItself)) {}

void ForceDischarge::start(const HelperSuccessReply& reply) {
    const HelperCapabilities caps = keys_.capabilities();
    const bool lidClosed = sensors_.clamshellClosed();
    if (lidClosed && !clamshell_.isArmed()) {
        reply(false, helperError(PelmoxHelperError::codeUnsupportedCapability,
                                 "Open the lid to start force-discharge — clamshell mode is unsafe with the adapter "
                                 "inflow disabled on this Mac."));
        return;
    }
    const auto capacity = sensors_.batteryPercent();
    if (!capacity) {
        reply(false, helperError(PelmoxHelperError::codeOutOfRange,
                                 "Can't read the battery level right now — try again in a moment before starting "
                                 "force-discharge."));
        return;
    }
    // The floor depends on the lid. The watchdog stops at or below the same floor, so a start at
    // exactly that level is refused here rather than ended by its first tick.
    const std::int64_t floor = floorPercent(lidClosed);
    if (*capacity <= floor) {
        reply(false, helperError(PelmoxHelperError::codeOutOfRange,
                                 "Battery is at " + std::to_string(*capacity) + "% — below the " +
                                     std::to_string(floor) + "% safety floor for force-discharge."));
        return;
    }
    const HelperState snapshot = store_.snapshot();
    // Equality is refused as well, matching the watchdog's target test: with limit 80, a battery
    // at 80 % is turned away and one at 81 % may start.
    if (*capacity <= snapshot.chargeLimit) {
        reply(false, helperError(PelmoxHelperError::codeOutOfRange,
                                 "Battery is already at the " + std::to_string(snapshot.chargeLimit) + "% limit."));
        return;
    }
    // A repeated start succeeds without writing the keys again or resetting the watchdog's lowest
    // level.
    if (snapshot.forceDischargeActive) {
        reply(true, std::nullopt);
        return;
    }
    // An ID still held from earlier would be overwritten by the acquire below, and its assertion
    // could then no longer be released by ID.
    releaseAssertion();
    if (!caps.tahoeDischarge && !caps.preTahoeDischarge) {
        reply(false, helperError(PelmoxHelperError::codeUnsupportedCapability,
                                 "Force-discharge isn't supported on this Mac."));
        return;
    }
    // The keys are written before anything is recorded, so a failure only has to drop the
    // keep-awake. A crash between this write and persist() is covered by recoverFromCrash, which
    // switches discharge off whatever the state says.
    if (const auto failed = keys_.writeDischargeOn(caps)) {
        clamshell_.disarm();
        reply(false, failed->helperError());
        return;
    }
    topUps_.supersede();
    assertionID_ = assertions_.acquire("Pelmox: force-discharge");
    const HelperDate now = context_.nowDate();
    store_.mutate([&](HelperState& s) {
        s.forceDischargeActive = true;
        s.lastWriteAt = now;
        s.lastDischargeAbortReason.reset();
        s.lastDischargeAbortAt.reset();
        s.topUpActive = false;
    });
    store_.persist();
    // The rebound test must measure from this run alone: with a minimum of 50 left over, a start
    // at 90 % could pass for a battery that is charging again.
    minCapacitySeen_.reset();
    consecutiveUnreadableTicks_ = 0;
    // Has to follow the state change, since a tick that found the flag unset would take the
    // charging branch. A loop already running keeps its own target.
    if (!charge_.isRunning()) {
        context_.log.notice("forceDischarge: arming watchdog polling loop at limit={}", snapshot.chargeLimit);
        charge_.start(snapshot.chargeLimit);
    }
    reply(true, std::nullopt);
}

// A failed discharge-off write does not cut the cleanup short: the flag, assertion and keep-awake
// are cleared regardless, and the error is reported at the end.
void ForceDischarge::stopByUser(const HelperSuccessReply& reply) {
    const HelperCapabilities caps = keys_.capabilities();
    const auto off = keys_.writeDischargeOff(caps);
    const HelperState snapshot = store_.snapshot();
    // A battery still at or above its limit must not start charging again.
    const auto action = ChargeGatePolicy::action(snapshot.chargeLimit, sensors_.batteryPercent(),
                                                 snapshot.sailingBand, sensors_.externalPowerConnected());
    // Only a pause is written at once, for example at 85 % with limit 80. Other actions are left
    // to the loop's ticks.
    if (action == ChargeGatePolicy::Action::pause) charge_.writePause(caps);
    clamshell_.disarm();
    minCapacitySeen_.reset();
    releaseAssertion();
    const HelperDate now = context_.nowDate();
    store_.mutate([&](HelperState& s) {
        s.forceDischargeActive = false;
        s.lastWriteAt = now;
    });
    store_.persist();
    if (off) {
        reply(false, off->helperError());
        return;
    }
    reply(true, std::nullopt);
}

void ForceDischarge::watchdogTick(std::int64_t target) {
    const auto capacity = sensors_.batteryPercent();
    if (!capacity) {
        if (!store_.snapshot().forceDischargeActive) return;
        // Only an unbroken run of failed readings counts, as one readable tick sets the counter
        // back to zero. The tick that brings it to maxUnreadableTicks stops the discharge.
        if (++consecutiveUnreadableTicks_ < maxUnreadableTicks) return;
        context_.log.fault("auto-stop discharge: battery capacity unreadable for {} consecutive ticks — failing safe",
                           consecutiveUnreadableTicks_);
        consecutiveUnreadableTicks_ = 0;
        stopByItself(DischargeStopReason::floorReached);
        return;
    }
    consecutiveUnreadableTicks_ = 0;
    if (const auto reason = watchdogVerdict(*capacity, target)) stopByItself(*reason);
}

// The first matching check decides the reason the user sees, so lid and heat conditions outrank
// the battery level, and the floor outranks the target when both are reached. No value means the
// discharge goes on.
std::optional<DischargeStopReason> ForceDischarge::watchdogVerdict(std::int64_t capacity, std::int64_t target) {
    const Logger& log = context_.log;
    const bool lidClosed = sensors_.clamshellClosed();
    if (lidClosed && !clamshell_.isArmed()) {
        log.notice("auto-stop discharge: lid closed during active discharge");
        return DischargeStopReason::lidClosed;
    }
    // Called with the lid open too, because that is how the keep-awake learns to restart its
    // closed-lid time.
    if (clamshell_.closedTooLong(lidClosed, context_.clock->now())) {
        log.notice("auto-stop discharge: clamshell lid-closed heat-soak duration cap reached");
        return DischargeStopReason::clamshellTimeout;
    }
    if (lidClosed) {
        const auto celsius = sensors_.batteryTemperatureCelsius();
        // A missing temperature skips only this check; the closed-lid time limit above still
        // applies.
        if (celsius && *celsius >= clamshellThermalCapCelsius) {
            log.notice("auto-stop discharge: battery {}°C ≥ {}°C clamshell thermal cap", *celsius,
                       clamshellThermalCapCelsius);
            return DischargeStopReason::clamshellOverheated;
        }
    }
    // The minimum is lowered before the comparison, so a falling level never looks like a rebound.
    // After readings of 70 and 68, the stop comes at 68 + reboundPoints.
    if (!minCapacitySeen_ || capacity < *minCapacitySeen_) minCapacitySeen_ = capacity;
    if (capacity >= *minCapacitySeen_ + reboundPoints) {
        log.notice("auto-stop discharge: capacity rebounded to {}% (≥ min {}% + {}) — inhibit lost, pack is charging",
                   capacity, *minCapacitySeen_, reboundPoints);
        return DischargeStopReason::chargeInhibitLost;
    }
    const std::int64_t floor = floorPercent(lidClosed);
    if (capacity <= floor) {
        log.notice("auto-stop discharge: cap={} ≤ floor={}", capacity, floor);
        return DischargeStopReason::floorReached;
    }
    if (capacity <= target) {
        log.notice("auto-stop discharge: cap={} ≤ target={}", capacity, target);
        return DischargeStopReason::targetReached;
    }
    return std::nullopt;
}

// The loop keeps running, so the next ticks take the charging branch.
void ForceDischarge::stopByItself(DischargeStopReason reason) {
    minCapacitySeen_.reset();
    consecutiveUnreadableTicks_ = 0;
    // Discharge goes off before the keep-awake and the assertion are given up, so the Mac is not
    // free to sleep while the adapter inflow is still disabled.
    keys_.writeDischargeOff(keys_.capabilities());
    clamshell_.disarm();
    releaseAssertion();
    const HelperDate now = context_.nowDate();
    store_.mutate([&](HelperState& s) {
        s.forceDischargeActive = false;
        s.lastWriteAt = now;
        s.lastDischargeAbortReason = bannerCopy(reason);
        s.lastDischargeAbortAt = now;
    });
    store_.persist();
    context_.log.notice("force-discharge auto-stopped: reason={}", reasonName(reason));
    // Called last, so the callback finds the discharge already ended and persisted.
    stoppedByItself_();
}

// With the lid open a running discharge carries on, since it needs no keep-awake. Under a closed
// lid it has to stop; the second disarm inside stopByItself then finds nothing armed and does
// nothing.
void ForceDischarge::disarmKeepAwake() {
    if (!store_.snapshot().forceDischargeActive) {
        clamshell_.disarm();
        return;
    }
    const bool lidClosed = sensors_.clamshellClosed();
    clamshell_.disarm();
    if (!lidClosed) return;
    context_.log.notice("keep-awake disarmed under a closed lid — aborting active discharge");
    stopByItself(DischargeStopReason::clamshellDisarmed);
}

// May be called with nothing held; clearing the ID prevents a second release of the same
// assertion.
void ForceDischarge::releaseAssertion() {
    if (!assertionID_) return;
    assertions_.release(*assertionID_);
    assertionID_.reset();
}

void ForceDischarge::releaseAllAssertions() { assertions_.releaseAll(); }

void ForceDischarge::recoverFromCrash(const HelperState& stored) {
    if (stored.forceDischargeActive) {
        context_.log.notice("crash-recovery: clearing stuck discharge keys from previous run");
    }
    // Always, not only when the state says so: a state file lost with the crash must not leave
    // the battery draining on the adapter.
    keys_.writeDischargeOff(keys_.capabilities());
    // Changes the state without calling persist() here.
    if (stored.forceDischargeActive) store_.mutate([](HelperState& s) { s.forceDischargeActive = false; });
}

// Brings the keys and the in-memory parts in line with a durable state that records no discharge.
// It neither changes the store nor calls stoppedByItself_, and it does nothing when the durable
// state still has the discharge active.
void ForceDischarge::followRevertedState(const HelperState& durable) {
    if (durable.forceDischargeActive) return;
    keys_.writeDischargeOff(keys_.capabilities());
    releaseAssertion();
    clamshell_.disarm();
    minCapacitySeen_.reset();
}

}  // namespace pelmox
