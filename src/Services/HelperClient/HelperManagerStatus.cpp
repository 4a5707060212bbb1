// The manager's status derived from the service management's view of the registration, and the
// check at construction that resets the registration after the application was rebuilt.

#include "Services/HelperClient/HelperManager.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

// The raw value is set before the derived status, so an observer of status finds rawDaemonStatus
// already refreshed.
void HelperManager::refreshStatusFromService() {
    auto controller = options_.serviceFactory();
    rawDaemonStatus.set(controller->status());
    publishStatusForRegistration(controller->status());
}

// An enabled registration does not prove a connection, so Kind::enabled is never set here. It
// reads as disabled before the first connection of this manager and as a lost connection
// afterwards.
void HelperManager::publishStatusForRegistration(HelperServiceStatus registration) {
    switch (registration) {
        case HelperServiceStatus::enabled:
            status.set(hasEverConnected_ ? HelperStatus::error(connectionLostMessage) : HelperStatus::disabled());
            break;
        case HelperServiceStatus::requiresApproval:
            status.set(HelperStatus::requiresApproval());
            startApprovalPoll();
            break;
        default:
            status.set(HelperStatus::disabled());
            break;
    }
}

// The manager must already be owned by a shared_ptr, or weak_from_this is empty and the reset ends
// silently. The new hash is not stored here: recordHealthyConnection does that, so until then a
// later check finds the same mismatch.
void HelperManager::reconcileBundleRebuildIfNeeded() {
    const PelmoxSettings settings = env_.settings->settings.get();
    if (!settings.userHasApprovedHelperBefore) return;
    const auto hash = env_.currentBundleCDHash ? env_.currentBundleCDHash() : std::nullopt;
    if (!hash) return;
    if (settings.helperBundleCDHashAtLastConnect == hash) return;
    const HelperServiceStatus daemon = options_.serviceFactory()->status();
    if (daemon == HelperServiceStatus::enabled || daemon == HelperServiceStatus::requiresApproval) {
        log_.notice("bundle cdHash changed since last successful connect — auto-running resetHelper to refresh BTM grant");
        spawnOnMain(env_.mainQueue, resetAfterRebuild(weak_from_this()));
        return;
    }
    log_.notice("bundle cdHash changed but service.status={} — leaving alone", describe(daemon));
}

// Takes a weak pointer so that a queued reset does not keep the manager alive; once started, the
// lock holds it until the reset ends. A failure is turned into a value and only logged.
Task<void> HelperManager::resetAfterRebuild(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    auto attempt = failureOf(manager->resetHelper());
    if (const auto failure = co_await attempt) manager->log_.error("auto-reset after rebuild failed: {}", *failure);
}

}  // namespace pelmox
