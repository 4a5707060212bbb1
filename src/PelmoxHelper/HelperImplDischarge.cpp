// Force discharge: inhibits the adapter's inflow so the Mac runs from its battery down to the
// charge limit, guarded on every enforcement tick by a watchdog that stops it by itself.

#include <string>

#include "Helper/BatteryRegistryReader.h"
#include "PelmoxHelper/ChargeGatePolicy.h"
#include "PelmoxHelper/HelperImpl.h"
#include "PelmoxHelper/SMCKeyTable.h"

namespace pelmox {

// Starts a discharge, watches it and ends it. A start passes checks of lid, battery level, limit
// and key support before any key is written, then takes a power assertion, marks the discharge
// active in the state and makes sure a polling loop runs. The watchdog tick reads the capacity,
// lets watchdogVerdict pick a stop reason and hands it to stopForceDischargeInternal, which undoes
// the start and stores a text for the client. A stop by the user takes its own path, which settles
// charging at once and records no reason.
std::string_view HelperImpl::reasonName(DischargeStopReason reason) {
    switch (reason) {
        case DischargeStopReason::floorReached: return "floorReached";
        case DischargeStopReason::targetReached: return "targetReached";
        case DischargeStopReason::lidClosed: return "lidClosed";
        case DischargeStopReason::systemWillSleep: return "systemWillSleep";
        case DischargeStopReason::clamshellTimeout: return "clamshellTimeout";
        case DischargeStopReason::clamshellOverheated: return "clamshellOverheated";
        case DischargeStopReason::clamshellDisarmed: return "clamshellDisarmed";
        case DischargeStopReason::chargeInhibitLost: return "chargeInhibitLost";
    }
    // Reached only for a value outside the enum. With no default case, the compiler can warn when
    // a new reason is not handled above.
    return "floorReached";
}

// The text that stopForceDischargeInternal stores as lastDischargeAbortReason. A normal end at the
// limit is stored the same way, so a set reason does not by itself mean trouble.
std::string HelperImpl::bannerCopy(DischargeStopReason reason) {
    switch (reason) {
        case DischargeStopReason::floorReached: return "Discharge stopped — battery reached the safety floor.";
        case DischargeStopReason::targetReached: return "Discharge complete — battery is at the configured limit.";
        case DischargeStopReason::lidClosed:
            return "Discharge stopped — closing the lid is unsafe with the adapter inflow disabled. Reopen the lid "
                   "and restart if you still want to drain.";
        case DischargeStopReason::systemWillSleep:
            return "Discharge stopped — system was about to sleep. Restart the discharge once you're back.";
        case DischargeStopReason::clamshellTimeout:
            return "Clamshell discharge stopped — reached its safety time limit to avoid heat build-up with the lid "
                   "closed. Restart it if you still want to drain.";
        case DischargeStopReason::clamshellOverheated:
            return "Clamshell discharge stopped — the battery got too warm with the lid closed. Let it cool down, "
                   "then restart if you still want to drain.";
        case DischargeStopReason::clamshellDisarmed:
            return "Clamshell discharge stopped — the external display was disconnected (or the experimental option "
                   "was turned off). Reopen the lid or reconnect a display to drain again.";
        case DischargeStopReason::chargeInhibitLost:
            return "Discharge stopped — the battery started charging again (the power adapter re-negotiated). "
                   "Restart discharge if you still want to drain to the limit.";
    }
    return {};
}

// The floor depends on the lid at the moment of asking. A discharge at 25% may go on with the lid
// open; once the lid closes with keep-awake armed, the next tick compares 25 with 30 and stops it.
std::int64_t HelperImpl::effectiveDischargeFloorPercent(bool lidClosed) { return lidClosed ? 30 : 20; }

void HelperImpl::forceDischarge(bool enabled, SuccessReply reply, const CallerIdentity& caller) {
    logCommand(std::string("forceDischarge(") + (enabled ? "1" : "0") + ")", caller);
    enqueue(std::move(reply), [enabled](HelperImpl& self, const SuccessReply& reply) {
        self.forceDischargeOnQueue(enabled, reply);
    });
}

void HelperImpl::forceDischargeOnQueue(bool enabled, const SuccessReply& reply) {
    if (enabled) {
        startForceDischarge(reply);
    } else {
        stopForceDischargeByUser(reply);
    }
}

void HelperImpl::startForceDischarge(const SuccessReply& reply) {
    const HelperCapabilities caps = currentCapabilities();
    const bool lidClosed = isClamshellClosed();
    if (lidClosed && !clamshellKeepAwakeArmed_) {
        reply(false, makeError(PelmoxHelperError::codeUnsupportedCapability,
                               "Open the lid to start force-discharge — clamshell mode is unsafe with the adapter "
                               "inflow disabled on this Mac."));
        return;
    }
    // Without a reading neither the floor nor the limit can be checked, so the start is refused.
    const auto capacity = currentBatteryCapacityPercent();
    if (!capacity) {
        reply(false, makeError(PelmoxHelperError::codeOutOfRange,
                               "Can't read the battery level right now — try again in a moment before starting "
                               "force-discharge."));
        return;
    }
    const std::int64_t floor = effectiveDischargeFloorPercent(lidClosed);
    // The floor itself is refused too: with the lid closed 30% is turned down and 31% passes.
    if (*capacity <= floor) {
        reply(false, makeError(PelmoxHelperError::codeOutOfRange,
                               "Battery is at " + std::to_string(*capacity) + "% — below the " +
                                   std::to_string(floor) + "% safety floor for force-discharge."));
        return;
    }
    const HelperState snapshot = currentStateSnapshot();
    // With a limit of 80 the start needs at least 81%. With a stored limit of 100 no reading up to
    // 100 gets past this check.
    if (*capacity <= snapshot.chargeLimit) {
        reply(false, makeError(PelmoxHelperError::codeOutOfRange,
                               "Battery is already at the " + std::to_string(snapshot.chargeLimit) + "% limit."));
        return;
    }
    // A repeated start succeeds without a second write or assertion, but only after the checks
    // above: a running discharge that has come down to its limit gets the limit error instead.
    if (snapshot.forceDischargeActive) {
        reply(true, std::nullopt);
        return;
    }
    // Only one assertion id is kept, so one still held is released before acquire overwrites it
    // below.
    releaseDischargeAssertion();
    if (!caps.tahoeDischarge && !caps.preTahoeDischarge) {
        reply(false, makeError(PelmoxHelperError::codeUnsupportedCapability,
                               "Force-discharge isn't supported on this Mac."));
        return;
    }
    if (const WriteResult failed = writeDischargeOn(caps)) {
        // With no discharge started, keep-awake has nothing left to serve. The state is still
        // unchanged here, as forceDischargeActive is set only after the write succeeded.
        disarmClamshellKeepAwake();
        reply(false, smcNSError(*failed));
        return;
    }
    bumpTopOffGeneration();
    dischargeAssertionID_ = pmAssertions_.acquire("Pelmox: force-discharge");
    const HelperDate now = nowDate();
    // Clears the reason of the previous stop, so clients do not see it beside a running discharge,
    // and ends a top-up, which the discharge replaces.
    mutateState([&](HelperState& s) {
        s.forceDischargeActive = true;
        s.lastWriteAt = now;
        s.lastDischargeAbortReason.reset();
        s.lastDischargeAbortAt.reset();
        s.topUpActive = false;
    });
    persistCurrentState();
    // A minimum left from an earlier discharge would look like a rebound: with 60 remembered, a
    // start at 85 would be stopped on the first tick unless dischargeReboundPoints exceeds 25.
    dischargeMinCapacitySeen_.reset();
    consecutiveNilCapacityReads_ = 0;
    // The watchdog depends on the loop's ticks, so one is started if none runs. A loop already
    // running is kept as it is.
    if (!pollingTimer_) {
        log_.notice("forceDischarge: arming watchdog polling loop at limit={}", snapshot.chargeLimit);
        startPollingLoop(snapshot.chargeLimit);
    }
    reply(true, std::nullopt);
}

// Always carried out in full; the loop keeps running and takes over charging.
void HelperImpl::stopForceDischargeByUser(const SuccessReply& reply) {
    const HelperCapabilities caps = currentCapabilities();
    const WriteResult off = writeDischargeOff(caps);
    const HelperState snapshot = currentStateSnapshot();
    // A battery still at or above its limit must not start charging again.
    const auto action = ChargeGatePolicy::action(snapshot.chargeLimit, currentBatteryCapacityPercent(),
                                                 snapshot.sailingBand, externalPowerConnected());
    // Written now because the battery could charge until the loop's next tick. A failure of this
    // write does not reach the reply.
    if (action == ChargeGatePolicy::Action::pause) writeChargingPause(caps);
    disarmClamshellKeepAwake();
    dischargeMinCapacitySeen_.reset();
    releaseDischargeAssertion();
    const HelperDate now = nowDate();
    mutateState([&](HelperState& s) {
        s.forceDischargeActive = false;
        s.lastWriteAt = now;
    });
    persistCurrentState();
    // Reported last, so a failed release still leaves keep-awake, assertion and stored state
    // cleared.
    if (off) {
        reply(false, smcNSError(*off));
        return;
    }
    reply(true, std::nullopt);
}

void HelperImpl::dischargeWatchdogTick(std::int64_t target) {
    const auto capacity = currentBatteryCapacityPercent();
    if (!capacity) {
        if (!currentStateSnapshot().forceDischargeActive) return;
        // Short gaps in the readings are ridden out. If maxUnreadableTicks were 3, two missing
        // readings in a row would pass and the third would stop the discharge; one good reading
        // starts the count again.
        if (++consecutiveNilCapacityReads_ < maxUnreadableTicks) return;
        log_.fault("auto-stop discharge: battery capacity unreadable for {} consecutive ticks — failing safe",
                   consecutiveNilCapacityReads_);
        consecutiveNilCapacityReads_ = 0;
        // An unknown level is treated like the floor, so the client gets the floor text for this
        // case as well.
        stopForceDischargeInternal(DischargeStopReason::floorReached);
        return;
    }
    consecutiveNilCapacityReads_ = 0;
    if (const auto reason = watchdogVerdict(*capacity, target)) stopForceDischargeInternal(*reason);
}

// The first check that matches gives the reason, so their order matters: lid, closed time, heat,
// rebound, floor, target. At 20% with the lid open and a target of 20, the answer is floorReached,
// not targetReached.
std::optional<HelperImpl::DischargeStopReason> HelperImpl::watchdogVerdict(std::int64_t capacity,
                                                                           std::int64_t target) {
    const bool lidClosed = isClamshellClosed();
    if (lidClosed && !clamshellKeepAwakeArmed_) {
        log_.notice("auto-stop discharge: lid closed during active discharge");
        return DischargeStopReason::lidClosed;
    }
    // The time starts at the first tick that finds the lid closed and is dropped when a tick finds
    // it open, so the cap measures one closed stretch and not the sum of several.
    if (clamshellKeepAwakeArmed_) {
        if (!lidClosed) clamshellClosedAt_.reset();
        else if (!clamshellClosedAt_) clamshellClosedAt_ = clock_->now();
    }
    if (clamshellClosedAt_ && clock_->now() - *clamshellClosedAt_ >= clamshellMaxDuration) {
        log_.notice("auto-stop discharge: clamshell lid-closed heat-soak duration cap reached");
        return DischargeStopReason::clamshellTimeout;
    }
    if (lidClosed) {
        const auto celsius = currentBatteryTemperatureCelsius();
        // A missing temperature does not stop the discharge; the time cap above still bounds it.
        if (celsius && *celsius >= clamshellThermalCapCelsius) {
            log_.notice("auto-stop discharge: battery {}°C ≥ {}°C clamshell thermal cap", *celsius,
                        clamshellThermalCapCelsius);
            return DischargeStopReason::clamshellOverheated;
        }
    }
    // The minimum is updated before the comparison, so the first reading becomes its own
    // reference. After 85, 82 and 83 the minimum is 82, and the stop comes only at 82 plus
    // dischargeReboundPoints.
    if (!dischargeMinCapacitySeen_ || capacity < *dischargeMinCapacitySeen_) dischargeMinCapacitySeen_ = capacity;
    if (capacity >= *dischargeMinCapacitySeen_ + dischargeReboundPoints) {
        log_.notice("auto-stop discharge: capacity rebounded to {}% (≥ min {}% + {}) — inhibit lost, pack is charging",
                    capacity, *dischargeMinCapacitySeen_, dischargeReboundPoints);
        return DischargeStopReason::chargeInhibitLost;
    }
    // Asked again on each tick because the lid may have moved since the start.
    const std::int64_t floor = effectiveDischargeFloorPercent(lidClosed);
    if (capacity <= floor) {
        log_.notice("auto-stop discharge: cap={} ≤ floor={}", capacity, floor);
        return DischargeStopReason::floorReached;
    }
    if (capacity <= target) {
        log_.notice("auto-stop discharge: cap={} ≤ target={}", capacity, target);
        return DischargeStopReason::targetReached;
    }
    return std::nullopt;
}

// The loop keeps running, so the next ticks take the charging branch. With no client left
// (a lid-closed discharge outlived its clients), charging goes back to the system instead.
void HelperImpl::stopForceDischargeInternal(DischargeStopReason reason) {
    dischargeMinCapacitySeen_.reset();
    consecutiveNilCapacityReads_ = 0;
    // Nobody waits for this result, so unlike the user's stop it is dropped. It comes before
    // keep-awake is disarmed, so that a closed Mac is not let go to sleep before the inflow
    // release was tried.
    writeDischargeOff(currentCapabilities());
    disarmClamshellKeepAwake();
    releaseDischargeAssertion();
    const HelperDate now = nowDate();
    mutateState([&](HelperState& s) {
        s.forceDischargeActive = false;
        s.lastWriteAt = now;
        s.lastDischargeAbortReason = bannerCopy(reason);
        s.lastDischargeAbortAt = now;
    });
    persistCurrentState();
    log_.notice("force-discharge auto-stopped: reason={}", reasonName(reason));
    // A pending release timer will suspend enforcement itself. Without one, it has already fired
    // and left the armed discharge running, so the suspension is made up for here. It must follow
    // the state change and the disarming above, or suspendEnforcementForNoClient would again keep
    // enforcement going.
    if (activeClientCount_ == 0 && !clientReleaseTimer_) suspendEnforcementForNoClient();
}

// On the older key set a failed second key undoes the first: a half-engaged discharge is
// never reported as started.
HelperImpl::WriteResult HelperImpl::writeDischargeOn(const HelperCapabilities& caps) {
    // The single CHIE key takes precedence when both capabilities are reported.
    if (caps.tahoeDischarge) return writer_.writeKey("CHIE", smcKeyValues("CHIE").engage);
    if (!caps.preTahoeDischarge) return SMCWriterError::smcUnavailable();
    if (auto failed = writer_.writeKey("CH0I", smcKeyValues("CH0I").engage)) return failed;
    auto failed = writer_.writeKey("CH0J", smcKeyValues("CH0J").engage);
    // The caller gets the CH0J failure; the result of this undo is not looked at.
    if (failed) writer_.writeKey("CH0I", smcKeyValues("CH0I").release);
    return failed;
}

// The result of the last write; success when no key applies.
HelperImpl::WriteResult HelperImpl::writeDischargeOff(const HelperCapabilities& caps) {
    if (caps.tahoeDischarge) return writer_.writeKey("CHIE", smcKeyValues("CHIE").release);
    if (!caps.preTahoeDischarge) return std::nullopt;
    // Released in the reverse order of engaging. CH0I is written even if this write fails.
    writer_.writeKey("CH0J", smcKeyValues("CH0J").release);
    return writer_.writeKey("CH0I", smcKeyValues("CH0I").release);
}

// A missing lid source or an unknown lid position counts as open, so the start is not refused for
// the lid and the 20% floor applies.
bool HelperImpl::isClamshellClosed() const { return lidState_ && lidState_->clamshellClosed().value_or(false); }

// Empty when the battery service, its properties or the temperature entry is missing, which the
// watchdog takes as no verdict on heat.
std::optional<std::int64_t> HelperImpl::currentBatteryTemperatureCelsius() const {
    const auto entry = registry_->firstMatchingService(BatteryRegistryReader::batteryClass);
    if (!entry) return std::nullopt;
    const auto properties = BatteryRegistryReader::properties(*registry_, *entry);
    if (!properties) return std::nullopt;
    const auto hundredths = integerProperty(*properties, "Temperature");
    if (!hundredths) return std::nullopt;
    // The registry value is in hundredths of a degree: 4499 gives 44, so a cap of 45 would be met
    // only from 4500 on.
    return *hundredths / 100;  // toward zero
}

}  // namespace pelmox
