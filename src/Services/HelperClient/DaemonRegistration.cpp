/*
 * Turns the daemon's registration, read from a service controller, into the manager's published
 * status, and does the checks and repairs around registering. The preflight refuses by throwing,
 * registration is retried while the system still denies it, and the approval poll connects once
 * the registration turns enabled. A healthy connection stores the bundle's hash in the settings,
 * and a different hash found later leads to a helper reset. The launchd override repair is handed
 * to another thread, and its result comes back through the main queue.
 */
#include "Services/HelperClient/DaemonRegistration.h"

#include "Platform/Desktop/AppLocator.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

DaemonRegistration::DaemonRegistration(HelperManager& manager)
    : manager_(manager), approvalPoll_(manager.env_.clock, manager.env_.mainQueue) {}

void DaemonRegistration::refreshStatus() {
    auto controller = manager_.options_.serviceFactory();
    manager_.rawDaemonStatus.set(controller->status());
    publishStatusFor(controller->status());
}

void DaemonRegistration::publishStatusFor(HelperServiceStatus registration) {
    HelperManager& m = manager_;
    switch (registration) {
        // A registration alone does not prove a working helper. If a connection existed before,
        // its absence is shown as an error; if there never was one, control simply counts as
        // disabled.
        case HelperServiceStatus::enabled:
            m.status.set(m.connection_.hasEverConnected() ? HelperStatus::error(HelperManager::connectionLostMessage)
                                                          : HelperStatus::disabled());
            break;
        case HelperServiceStatus::requiresApproval:
            m.status.set(HelperStatus::requiresApproval());
            startApprovalPoll();
            break;
        default:
            m.status.set(HelperStatus::disabled());
            break;
    }
}

void DaemonRegistration::reconcileBundleRebuild() {
    HelperManager& m = manager_;
    // The snapshot is held in a local of its own because settings is a reference into it.
    const auto settingsHeld = m.env_.settings->settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    if (!settings.userHasApprovedHelperBefore) return;
    const auto hash = m.env_.currentBundleCDHash ? m.env_.currentBundleCDHash() : std::nullopt;
    if (!hash) return;
    // Both sides are optional, and hash has a value here, so a user who approved the helper but
    // has no stored hash counts as changed.
    if (settings.helperBundleCDHashAtLastConnect == hash) return;
    const HelperServiceStatus daemon = m.options_.serviceFactory()->status();
    // Only an existing registration is reset. In the other states there is none to refresh, and a
    // reset would register a daemon that is not registered now.
    if (daemon == HelperServiceStatus::enabled || daemon == HelperServiceStatus::requiresApproval) {
        m.log_.notice("bundle cdHash changed since last successful connect — auto-running resetHelper to refresh BTM grant");
        spawnOnMain(m.env_.mainQueue, resetAfterRebuild(m.weak_from_this()));
        return;
    }
    m.log_.notice("bundle cdHash changed but service.status={} — leaving alone", describe(daemon));
}

Task<void> DaemonRegistration::resetAfterRebuild(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    auto attempt = failureOf(manager->resetHelper());
    if (const auto failure = co_await attempt) manager->log_.error("auto-reset after rebuild failed: {}", *failure);
}

// Returns normally when nothing stands in the way, and a probe that is not set counts as finding
// nothing. Conflicting tools are checked before the system's charge limit, so with both present
// the tool is the one reported.
void DaemonRegistration::preflightConflicts() {
    HelperManager& m = manager_;
    const auto report = m.options_.conflictProbe ? m.options_.conflictProbe() : std::nullopt;
    if (report && report->anyDetected()) {
        for (const auto& tool : conflictingTools) {
            // The table entry names the report's member through a pointer to member. The first
            // match in table order is thrown, and further ones stay unreported.
            if (!((*report).*tool.field)) continue;
            std::optional<std::string> location;
            // An application can be located for the message; an entry identified by a file has no
            // application to look up.
            if (!tool.isFile() && m.env_.applications) location = m.env_.applications->applicationLocation(tool.identifier);
            throw EnableError::conflictTool(std::string(tool.name), location);
        }
    }
    if (const auto limit = m.options_.macOSChargeLimitProbe ? m.options_.macOSChargeLimitProbe() : std::nullopt) {
        m.log_.notice("preflight: macOS native charge limit detected at {}% — refusing enable", *limit);
        throw EnableError::nativeSliderActive(*limit);
    }
}

// Tries once more than there are delays. With two delays, attempts 1 and 2 wait for delays[0] and
// delays[1] after a refusal, and a refusal of attempt 3 is rethrown because 2 is not below 2.
// Errors other than "operation not permitted" are rethrown at once.
Task<void> DaemonRegistration::registerWithSettleRetry(std::shared_ptr<HelperServiceController> controller) {
    auto self = manager_.shared_from_this();
    const auto& delays = manager_.options_.btmSettleRetryDelays;
    for (std::size_t attempt = 1;; ++attempt) {
        // The exception is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and the retry has to sleep.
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
                manager_.log_.notice("register() succeeded on settle-retry attempt {} — BTM had not finished "
                                     "processing the prior unregister",
                                     attempt);
            }
            co_return;
        }
        if (!settling) std::rethrow_exception(failure);
        manager_.log_.notice("register() EPERM after unregister (attempt {}) — BTM still settling, retrying", attempt);
        co_await manager_.sleepSeconds(delays[attempt - 1]);
    }
}

// Gives false when no repair is configured, the same answer as a repair that reports failure.
Task<bool> DaemonRegistration::runOverrideRepair() {
    auto repair = manager_.options_.launchdOverrideRepair;
    if (!repair) co_return false;
    OneShot<bool> repaired(manager_.env_.mainQueue);
    // The closure owns its copies of the repair and the one-shot, so the other thread does not
    // touch the manager. The awaiting coroutine goes on once complete delivers the result.
    manager_.options_.overrideRepairThread->run([repaired, repair = std::move(repair)] { repaired.complete(repair()); });
    co_return co_await repaired;
}

void DaemonRegistration::startApprovalPoll() {
    // A repeated call replaces the running poll, so publishing requiresApproval again restarts the
    // five-second interval.
    stopApprovalPoll();
    const std::weak_ptr<HelperManager> weak = manager_.weak_from_this();
    const auto queue = manager_.env_.mainQueue;
    approvalPoll_.start(5.0, [weak, queue] { spawnOnMain(queue, approvalPollTick(weak)); });
}

// Runs one tick outside the schedule, and only while approval is awaited, so an established
// connection is not set up a second time from here.
void DaemonRegistration::checkApprovalNow() {
    if (manager_.status.get().kind != HelperStatus::Kind::requiresApproval) return;
    spawnOnMain(manager_.env_.mainQueue, approvalPollTick(manager_.weak_from_this()));
}

Task<void> DaemonRegistration::approvalPollTick(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    const HelperServiceStatus daemon = manager->options_.serviceFactory()->status();
    // Published on every tick, also while approval is still missing.
    manager->rawDaemonStatus.set(daemon);
    if (daemon != HelperServiceStatus::enabled) co_return;
    manager->log_.notice("approval landed — establishing connection");
    // Stopped before the await, because connecting may outlast the interval and a further tick
    // would start a second attempt. A failure is logged and does not restart the poll here.
    manager->registration_.stopApprovalPoll();
    auto attempt = failureOf(manager->connection_.establish());
    if (const auto failure = co_await attempt) manager->log_.error("post-approval connect failed: {}", *failure);
}

void DaemonRegistration::ensureLoginItem() {
    HelperManager& m = manager_;
    const auto& loginItem = m.env_.loginItem;
    if (!loginItem) return;
    if (!loginItem->userDisabled() && loginItem->isEnabled()) return;
    if (loginItem->setEnabled(true)) return;
    loginItem->setUserDisabled(false);
    m.env_.settings->settings.modify([](PelmoxSettings& settings) { settings.launchAtLogin = true; });
    m.env_.settings->save();
}

void DaemonRegistration::recordHealthyConnection() {
    HelperManager& m = manager_;
    const auto hash = m.env_.currentBundleCDHash ? m.env_.currentBundleCDHash() : std::nullopt;
    // Without a hash neither field is written, so the approval mark also stays as it was.
    if (!hash) return;
    const auto currentHeld = m.env_.settings->settings.snapshot();
    const PelmoxSettings& current = *currentHeld;
    // Skips the write and the save when both values are already in place, which is the usual case
    // on a reconnect of the same bundle.
    if (current.helperBundleCDHashAtLastConnect == hash && current.userHasApprovedHelperBefore) return;
    // Both values change in one modification: reconcileBundleRebuild looks at the hash only when
    // the approval mark is set.
    m.env_.settings->settings.modify([&hash](PelmoxSettings& settings) {
        settings.helperBundleCDHashAtLastConnect = hash;
        settings.userHasApprovedHelperBefore = true;
    });
    m.env_.settings->save();
}

}  // namespace pelmox
