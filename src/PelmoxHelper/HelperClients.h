#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "PelmoxHelper/ChargeControlKeys.h"
#include "PelmoxHelper/ChargeLimitEnforcer.h"
#include "PelmoxHelper/ClamshellKeepAwake.h"
#include "PelmoxHelper/ForceDischarge.h"
#include "PelmoxHelper/HelperContext.h"
#include "PelmoxHelper/HelperLogThrottle.h"
#include "PelmoxHelper/HelperStateStore.h"
#include "PelmoxHelper/LeftOverChargeBlock.h"
#include "PelmoxHelper/TopUpGeneration.h"
#include "PelmoxHelper/TopUpToFull.h"

namespace pelmox {

// The helper's clients: a limit is enforced only while a client is connected; `releaseDelay`
// after the last one leaves, charging goes back to the system (the stored limit stays, so a
// returning client re-arms it). Charging that an earlier run may have left held goes back
// `releaseDelay` after boot unless a client set or armed a limit by then, whatever connected
// meanwhile. SMC queue only.
class HelperClients {
public:
    static constexpr std::chrono::seconds defaultReleaseDelay{30};

    HelperClients(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                  ClamshellKeepAwake& clamshell, ChargeLimitEnforcer& charge, ForceDischarge& discharge,
                  TopUpToFull& topUp, TopUpGeneration& topUps, LeftOverChargeBlock& leftOver, Duration releaseDelay);

    // Counted; re-arms enforcement when a limit was set.
    void connected();
    // Counted down (never below 0); at 0 the release timer starts.
    void disconnected();
    // Boot, with its own start time: the release of a left-over block is due `releaseDelay` later.
    void noClientSince(MonotonicTime start);
    // A discharge ended by itself: with no client left (a lid-closed discharge outlived its
    // clients), charging goes back to the system.
    void dischargeStoppedByItself();

private:
    void startReleaseTimer();
    void cancelReleaseTimer();
    void suspendEnforcement();
    void releaseLeftOverBlock();

    HelperContext& context_;
    HelperStateStore& store_;
    ChargeControlKeys& keys_;
    ClamshellKeepAwake& clamshell_;
    ChargeLimitEnforcer& charge_;
    ForceDischarge& discharge_;
    TopUpToFull& topUp_;
    TopUpGeneration& topUps_;
    LeftOverChargeBlock& leftOver_;
    const Duration releaseDelay_;
    std::int64_t count_ = 0;
    // Clients can come and go by the thousand; their lines are throttled.
    HelperLogThrottle lines_;
    std::unique_ptr<TimerSource> releaseTimer_;
};

}  // namespace pelmox
