#pragma once

#include <memory>

#include "Helper/HelperState.h"
#include "Platform/Concurrency/Task.h"
#include "Services/HelperClient/HelperLink.h"
#include "Services/HelperClient/HelperProxy.h"
#include "Services/HelperClient/RepeatingMainTask.h"
#include "Services/HelperClient/SailingBandSync.h"
#include "Services/HelperClient/StaleHelperRepair.h"

namespace pelmox {

class HelperManager;

// Whether the connected helper is alive and current: the budgeted first pings and the periodic
// ping (while the application is active), the version floor with the repair of a stale helper
// binary, and the settings' sailing band sent to the helper.
//
// A part of the HelperManager, which owns it, publishes what it judges and must outlive it.
// Main thread only. Its timed work reaches the manager weakly and ends with it.
class DaemonHealth {
public:
    explicit DaemonHealth(HelperManager& manager);
    DaemonHealth(const DaemonHealth&) = delete;
    DaemonHealth& operator=(const DaemonHealth&) = delete;

    // Pings until one answers or the budget is spent; gives up early once `attempt`, the link
    // being established, was interrupted (the reconnect it scheduled takes over).
    Task<bool> pingWithBudget(double totalSeconds, std::shared_ptr<HelperLink> attempt);
    // One ping through the manager's proxy, answered within five seconds.
    Task<bool> ping();

    // The periodic ping, every 30 seconds while the application is active.
    void startPingTimer();
    void stopPingTimer() { pingTimer_.stop(); }
    // The periodic ping runs only while the application is active (in front).
    void setApplicationActive(bool active) { applicationActive_ = active; }

    // Takes a freshly decoded helper state: publishes it, judges the helper's version and drives
    // the stale-helper repair.
    void applyHelperState(const HelperState& state);
    // The settings' sailing band sent to a connected helper whose band differs, once per
    // connection and value.
    void reconcileSailingBand();

    // The connection is gone: a restart asked for is over.
    void connectionEnded() { staleRepair_.connectionEnded(); }
    // Battery control was turned off: every repair step may be tried again.
    void forgetStaleRepair() { staleRepair_.forget(); }

private:
    Task<bool> pingWithTimeout(const HelperProxy& helper, double seconds);
    void restartStaleHelper();
    static Task<void> pingTick(std::weak_ptr<HelperManager> weak);
    static Task<void> reregisterStaleHelper(std::weak_ptr<HelperManager> weak);

    HelperManager& manager_;
    RepeatingMainTask pingTimer_;
    int pingMisses_ = 0;
    bool applicationActive_ = true;
    StaleHelperRepair staleRepair_;
    SailingBandSync sailingBand_;
};

}  // namespace pelmox
