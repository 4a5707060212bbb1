// Between the request to enable battery control and an approved daemon: the preflight against
// other charge limiters, registering again while the background-items database settles, the
// approval poll and the check on demand, the off-main run of the launchd override repair, the login item and the record
// of the build that last reached a healthy helper.

#include "Platform/Desktop/AppLocator.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

// Throws at the first finding: the tools in the order of conflictingTools, then the system's own
// limit. A probe that is not set counts as nothing found, so without probes the preflight passes.
void HelperManager::preflightConflicts() {
    const auto report = options_.conflictProbe ? options_.conflictProbe() : std::nullopt;
    if (report && report->anyDetected()) {
        for (const auto& tool : conflictingTools) {
            // The field is a pointer to a member of the report, so each table entry is tied to its
            // own flag.
            if (!((*report).*tool.field)) continue;
            std::optional<std::string> location;
            // The lookup is skipped for a tool recognised by a file; its error then carries no
            // location.
            if (!tool.isFile() && env_.applications) location = env_.applications->applicationLocation(tool.identifier);
            throw EnableError::conflictTool(std::string(tool.name), location);
        }
    }
    // The value is not compared here: a probe that returned 100 would refuse too, so it must
    // return nothing when no limit applies.
    if (const auto limit = options_.macOSChargeLimitProbe ? options_.macOSChargeLimitProbe() : std::nullopt) {
        log_.notice("preflight: macOS native charge limit detected at {}% — refusing enable", *limit);
        throw EnableError::nativeSliderActive(*limit);
    }
}

// The delays set the number of tries. With two delays there are at most three calls: attempts 1
// and 2 wait delays[0] and delays[1], and a third failure is rethrown. Errors other than
// operation-not-permitted are rethrown at once.
Task<void> HelperManager::registerWithBTMSettleRetry(std::shared_ptr<HelperServiceController> controller) {
    // Keeps the manager, and with it the reference into options_, alive while the coroutine
    // sleeps.
    auto self = shared_from_this();
    const auto& delays = options_.btmSettleRetryDelays;
    for (std::size_t attempt = 1;; ++attempt) {
        // A catch handler cannot co_await, so the exception is kept here and the handler is left
        // before the wait.
        std::exception_ptr failure;
        bool settling = false;
        try {
            controller->registerService();
        } catch (const std::exception& error) {
            failure = std::current_exception();
            settling = ServiceManagementError::isOperationNotPermitted(error) && attempt - 1 < delays.size();
        }
        if (!failure) {
            if (attempt > 1) {
                log_.notice("register() succeeded on settle-retry attempt {} — BTM had not finished processing the "
                            "prior unregister",
                            attempt);
            }
            co_return;
        }
        if (!settling) std::rethrow_exception(failure);
        log_.notice("register() EPERM after unregister (attempt {}) — BTM still settling, retrying", attempt);
        co_await sleepSeconds(delays[attempt - 1]);
    }
}

// Stopping first lets a repeated call replace the running poll. The timer holds the manager only
// weakly, and has its own copy of the queue so that it need not reach through a manager that may
// be gone.
void HelperManager::startApprovalPoll() {
    stopApprovalPoll();
    const std::weak_ptr<HelperManager> weak = weak_from_this();
    const auto queue = env_.mainQueue;
    approvalPoll_.start(5.0, [weak, queue] { spawnOnMain(queue, approvalPollTick(weak)); });
}

void HelperManager::stopApprovalPoll() { approvalPoll_.stop(); }

void HelperManager::checkApprovalNow() {
    if (status.get().kind != HelperStatus::Kind::requiresApproval) return;
    spawnOnMain(env_.mainQueue, approvalPollTick(weak_from_this()));
}

// Without a repair the result is false, as for one that failed. Otherwise the blocking call runs
// on the repair thread and the one-shot brings its result back by way of the main queue.
Task<bool> HelperManager::runOverrideRepair() {
    auto repair = options_.launchdOverrideRepair;
    if (!repair) co_return false;
    OneShot<bool> repaired(env_.mainQueue);
    options_.overrideRepairThread->run([repaired, repair = std::move(repair)] { repaired.complete(repair()); });
    co_return co_await repaired;
}

void HelperManager::ensureLoginItemForBatteryControl() {
    const auto& loginItem = env_.loginItem;
    if (!loginItem) return;
    if (!loginItem->userDisabled() && loginItem->isEnabled()) return;
    if (loginItem->setEnabled(true)) return;
    loginItem->setUserDisabled(false);
    env_.settings->settings.modify([](PelmoxSettings& settings) { settings.launchAtLogin = true; });
    env_.settings->save();
}

void HelperManager::recordHealthyConnection() {
    const auto hash = env_.currentBundleCDHash ? env_.currentBundleCDHash() : std::nullopt;
    if (!hash) return;
    const PelmoxSettings current = env_.settings->settings.get();
    // Both fields must match to skip the write, so repeated connections of one build do not save
    // the settings again.
    if (current.helperBundleCDHashAtLastConnect == hash && current.userHasApprovedHelperBefore) return;
    env_.settings->settings.modify([&hash](PelmoxSettings& settings) {
        settings.helperBundleCDHashAtLastConnect = hash;
        settings.userHasApprovedHelperBefore = true;
    });
    env_.settings->save();
}

}  // namespace pelmox
