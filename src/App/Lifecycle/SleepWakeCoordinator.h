#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Concurrency/WorkItem.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class NotificationCenter;
class PelmoxDatabase;

// What the application does when the Mac sleeps and wakes, when it gains or loses focus and
// when it quits. Sleep stores the energy gathered
// since the last flush and stops the sampling and the MCP server; wake records the time asleep as
// a sleep interval in the history and, 2 s after the last wake, resumes the sampling,
// re-evaluates the MCP switch and runs the daily database maintenance when it is due; a sleep
// within those 2 s cancels the resume. Quitting stops the maintenance timer, flushes the energy
// and stops the MCP server (the power monitor is stopped by the quit sequence itself).
//
// Main thread only; create with std::make_shared (the delayed resume holds it weakly).
class SleepWakeCoordinator : public std::enable_shared_from_this<SleepWakeCoordinator> {
public:
    static constexpr auto resumeDelay = std::chrono::seconds(2);
    static constexpr const char* sleepIntervalReason = "NSWorkspace sleep/wake";

    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<PelmoxDatabase> database;    // where the sleep intervals go; none: not recorded
        std::function<void()> flushEnergy;           // the process tracker, then the agent tracker
        std::function<void()> flushSettings;         // a settings record not written yet; empty: none
        std::function<void()> stopMonitor;
        std::function<void()> resumeMonitor;
        std::function<void()> stopMCPServer;         // empty: no MCP server
        std::function<void()> updateMCPServerState;  // starts or stops the server per its switch
        std::function<void(WallTime now)> runDailyDatabaseMaintenanceIfNeeded;
        std::function<void()> invalidateMaintenanceTimer;
        std::function<void()> updatePollingState;
    };

    explicit SleepWakeCoordinator(Environment environment);

    // Handles the workspace's will-sleep and did-wake notifications from now on.
    void observe(NotificationCenter& notifications);

    void handleSleep();
    void handleWake();
    void handleFocusChange();
    void applicationWillTerminate();

    std::optional<WallTime> sleepBeganAt() const { return sleepBeganAt_; }

private:
    void resumeAfterWake();

    Logger log_{"com.pelmox.app", "SleepWake"};
    Environment env_;
    std::optional<WallTime> sleepBeganAt_;
    std::shared_ptr<WorkItem> pendingWakeWork_;
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
