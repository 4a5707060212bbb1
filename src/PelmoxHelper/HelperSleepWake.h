#pragma once

#include <chrono>
#include <memory>

#include "PelmoxHelper/ChargeControlKeys.h"
#include "PelmoxHelper/ChargeLimitEnforcer.h"
#include "PelmoxHelper/ForceDischarge.h"
#include "PelmoxHelper/HelperContext.h"
#include "PelmoxHelper/HelperSensors.h"
#include "PelmoxHelper/HelperStateStore.h"
#include "PelmoxHelper/SystemPowerObserver.h"
#include "Platform/PowerManagement/PowerEvents.h"

namespace pelmox {

// Sleep and wake: the enforcement loop is frozen while the Mac sleeps, so before sleep a
// discharge is stopped and charging paused; after wake the loop runs again at once.
//
// Threads: observe() and the two entry points on the main thread, where the power observer
// calls them; the work itself runs on the SMC queue.
class HelperSleepWake {
public:
    static constexpr std::chrono::milliseconds preSleepTimeout{100};

    HelperSleepWake(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                    const HelperSensors& sensors, ChargeLimitEnforcer& charge, ForceDischarge& discharge);

    // Follows the system's sleep and wake messages from now on.
    void observe(std::shared_ptr<PowerEvents> events);
    // Stops a discharge and writes the pre-sleep charging pause on the SMC queue; blocks the
    // caller for at most preSleepTimeout (on the clock), finished or not.
    void flushPreSleepPause();
    // Restarts a running enforcement loop at once; queues its work and returns.
    void evaluateOnWake();

private:
    void preSleep();
    // The discharge loop keeps its own timer; a charging loop restarts and ticks at once.
    void wake();

    HelperContext& context_;
    HelperStateStore& store_;
    ChargeControlKeys& keys_;
    const HelperSensors& sensors_;
    ChargeLimitEnforcer& charge_;
    ForceDischarge& discharge_;
    std::unique_ptr<SystemPowerObserver> observer_;
};

}  // namespace pelmox
