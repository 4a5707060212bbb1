#pragma once

#include <memory>

#include "Platform/Concurrency/Task.h"
#include "Platform/System/HelperServiceController.h"
#include "Services/HelperClient/RepeatingMainTask.h"

namespace pelmox {

class HelperManager;

// The daemon's registration as the service management sees it: the status derived from it, the
// poll (and the check on demand) for the person's approval, registering again while the
// background-items database settles, the check at start-up that resets the registration after
// the application was rebuilt, the preflight against other charge limiters, the launchd override
// repair handed to its own thread, the login item, and the record of the build that last reached
// a healthy helper.
//
// A part of the HelperManager, which owns it, publishes what it finds and must outlive it. Main
// thread only (the override repair alone runs on the thread it is handed to). Its timed work
// reaches the manager weakly and ends with it.
class DaemonRegistration {
public:
    explicit DaemonRegistration(HelperManager& manager);
    DaemonRegistration(const DaemonRegistration&) = delete;
    DaemonRegistration& operator=(const DaemonRegistration&) = delete;

    // Reads the registration and publishes the status it implies.
    void refreshStatus();
    // disabled, requiresApproval (with the approval poll) or the connection-lost error.
    void publishStatusFor(HelperServiceStatus registration);
    // After a rebuild of the application that had reached the helper: reset the registration.
    void reconcileBundleRebuild();

    // Throws EnableError when another charge limiter or the system's own limit is active.
    void preflightConflicts();
    // Registers, trying again while the refusal says the unregister before is still settling.
    Task<void> registerWithSettleRetry(std::shared_ptr<HelperServiceController> controller);
    // The repair of the launchd override, on its own thread; false without one.
    Task<bool> runOverrideRepair();

    void startApprovalPoll();
    void stopApprovalPoll() { approvalPoll_.stop(); }
    void checkApprovalNow();
    // Reads the registration again and connects once the person has allowed the helper.
    static Task<void> approvalPollTick(std::weak_ptr<HelperManager> weak);

    // Turns the login item on for battery control, as the person asked for both.
    void ensureLoginItem();
    // Remembers the build that reached a healthy helper and that the person approved it.
    void recordHealthyConnection();

private:
    static Task<void> resetAfterRebuild(std::weak_ptr<HelperManager> weak);

    HelperManager& manager_;
    RepeatingMainTask approvalPoll_;
};

}  // namespace pelmox
