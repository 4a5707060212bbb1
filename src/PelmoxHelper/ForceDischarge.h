#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "PelmoxHelper/ChargeControlKeys.h"
#include "PelmoxHelper/ChargeLimitEnforcer.h"
#include "PelmoxHelper/ClamshellKeepAwake.h"
#include "PelmoxHelper/DischargeStopReason.h"
#include "PelmoxHelper/HelperContext.h"
#include "PelmoxHelper/HelperReplies.h"
#include "PelmoxHelper/HelperSensors.h"
#include "PelmoxHelper/HelperStateStore.h"
#include "PelmoxHelper/IOPMAssertionManager.h"
#include "PelmoxHelper/TopUpGeneration.h"
#include "Platform/PowerManagement/PowerAssertions.h"

namespace pelmox {

// Force discharge: inhibits the adapter's inflow so the Mac runs from its battery down to the
// charge limit, with power assertions keeping it awake meanwhile, guarded on every enforcement
// tick by a watchdog that stops it by itself (floor, target, lid, heat, time with the lid
// closed, a rebound that shows the inhibit was lost, a battery level it cannot read). SMC queue
// only.
class ForceDischarge {
public:
    static constexpr std::int64_t clamshellThermalCapCelsius = 45;
    static constexpr std::int64_t reboundPoints = 3;
    static constexpr std::int64_t maxUnreadableTicks = 3;

    // 30 % with the lid closed, 20 % with it open.
    static std::int64_t floorPercent(bool lidClosed) { return lidClosed ? 30 : 20; }

    // `stoppedByItself` runs after the watchdog (or a sleep, or a disarm) ended a discharge.
    ForceDischarge(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                   const HelperSensors& sensors, ClamshellKeepAwake& clamshell, ChargeLimitEnforcer& charge,
                   TopUpGeneration& topUps, std::shared_ptr<PowerAssertions> powerAssertions,
                   std::function<void()> stoppedByItself);

    void start(const HelperSuccessReply& reply);
    // Always carried out in full; the loop keeps running and takes over charging.
    void stopByUser(const HelperSuccessReply& reply);
    // The watchdog branch of the enforcement tick.
    void watchdogTick(std::int64_t target);
    // The keys off, keep-awake disarmed, the assertion released, the abort sentence stored.
    void stopByItself(DischargeStopReason reason);
    // Keep-awake withdrawn by request: a discharge under a closed lid cannot go on without it;
    // with the lid open it can.
    void disarmKeepAwake();

    void releaseAssertion();
    void releaseAllAssertions();
    // Boot: clears discharge keys a run that ended without shutdown may have left engaged.
    void recoverFromCrash(const HelperState& stored);
    // The state file went back to a state without a discharge: the hardware follows.
    void followRevertedState(const HelperState& durable);

private:
    std::optional<DischargeStopReason> watchdogVerdict(std::int64_t capacity, std::int64_t target);

    HelperContext& context_;
    HelperStateStore& store_;
    ChargeControlKeys& keys_;
    const HelperSensors& sensors_;
    ClamshellKeepAwake& clamshell_;
    ChargeLimitEnforcer& charge_;
    TopUpGeneration& topUps_;
    IOPMAssertionManager assertions_;
    std::function<void()> stoppedByItself_;
    std::optional<IOPMAssertionID> assertionID_;
    std::optional<std::int64_t> minCapacitySeen_;
    std::int64_t consecutiveUnreadableTicks_ = 0;
};

}  // namespace pelmox
