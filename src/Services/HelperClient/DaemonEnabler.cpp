/*
 * Registers the helper's service, removes it again, and repairs registrations that are refused or
 * whose helper does not answer. enable() registers and then, by the service's status, connects or
 * waits for the person's approval; a refused registration goes to handleRegistrationFailure(),
 * which may lead to a launchd override repair. When the first pings of a connection stay
 * unanswered, handleUnansweredFirstPings() can start an automatic reset that ends in another
 * enable(). Outcomes are published through the manager, and enable(), disable() and resetHelper()
 * also throw their failures.
 */
#include "Services/HelperClient/DaemonEnabler.h"

#include "Services/HelperClient/HelperManager.h"
#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "Services/HelperClient/LaunchdOverride.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

bool isNonInstalledLocationRefusal(const std::exception_ptr& error) {
    // Rethrowing is how the type behind an exception_ptr is examined; any other exception gives
    // false.
    try {
        std::rethrow_exception(error);
    } catch (const RegistrationRefused& refusal) {
        return refusal.kind() == RegistrationRefused::Kind::nonInstalledLocation;
    } catch (...) {
        return false;
    }
}

}  // namespace

DaemonEnabler::DaemonEnabler(HelperManager& manager) : manager_(manager) {}

Task<void> DaemonEnabler::enable(bool interactive) {
    auto self = manager_.shared_from_this();
    // An empty function means that there is no check, and control counts as available. The refusal
    // comes before anything is probed or registered.
    if (manager_.env_.batteryControlAvailable && !manager_.env_.batteryControlAvailable()) {
        manager_.log_.notice("enable() refused: hardware/OS does not support advanced battery control");
        manager_.status.set(HelperStatus::error(HelperManager::unsupportedMessage));
        throw EnableError::unsupportedHardware();
    }
    manager_.registration_.preflightConflicts();

    auto controller = manager_.options_.serviceFactory();
    manager_.rawDaemonStatus.set(controller->status());
    // A service that is already enabled needs no new registration, only a connection.
    if (controller->status() == HelperServiceStatus::enabled) {
        manager_.registration_.ensureLoginItem();
        co_await manager_.connection_.establish();
        co_return;
    }
    // The exception is stored and dealt with after the handler, because co_await is not allowed
    // inside a catch block.
    std::exception_ptr failure;
    try {
        controller->registerService();
    } catch (const std::exception& error) {
        manager_.log_.fault("register failed: {}", error.what());
        failure = std::current_exception();
    }
    if (failure) {
        co_await handleRegistrationFailure(controller, failure, interactive);
        co_return;
    }
    manager_.registration_.ensureLoginItem();
    manager_.rawDaemonStatus.set(controller->status());
    co_await continueAfterRegistration(controller);
}

Task<void> DaemonEnabler::continueAfterRegistration(std::shared_ptr<HelperServiceController> controller) {
    // The status is read again because a registration that did not throw may still be waiting for
    // approval. Only the approval case returns without a connection attempt and without throwing.
    switch (controller->status()) {
        case HelperServiceStatus::notRegistered:
        case HelperServiceStatus::notFound:
            manager_.status.set(HelperStatus::error(HelperManager::installationFailedMessage));
            throw EnableError::notRegistered();
        case HelperServiceStatus::enabled:
            co_await manager_.connection_.establish();
            co_return;
        case HelperServiceStatus::requiresApproval:
            // The person approves elsewhere while Pelmox stays in front: the poll notices it.
            manager_.status.set(HelperStatus::requiresApproval());
            manager_.openLoginItems();
            manager_.registration_.startApprovalPoll();
            co_return;
    }
    // Reached only when the status is none of the cases above.
    manager_.status.set(HelperStatus::error(HelperManager::statusUnknownMessage));
    throw EnableError::unknownStatus();
}

Task<void> DaemonEnabler::handleRegistrationFailure(std::shared_ptr<HelperServiceController> controller,
                                                    std::exception_ptr error, bool interactive) {
    // Causes are tried from the most specific on: wrong location, launchd override, pending
    // approval. What is left is reported as a failed installation, and the original exception is
    // passed on.
    if (isNonInstalledLocationRefusal(error)) {
        manager_.log_.fault("register refused: Pelmox is not in an installed location — it must be installed (make install)");
        manager_.bundleNotInstalledDetected.set(true);
        manager_.status.set(HelperStatus::error(HelperManager::moveToApplicationsMessage));
        throw EnableError::bundleNotInstalled();
    }
    const HelperServiceStatus daemon = controller->status();
    manager_.rawDaemonStatus.set(daemon);
    // Probed before the status is judged: with an override in place, a status of requiresApproval
    // would otherwise send the person off to approve a service that launchd keeps disabled.
    if (manager_.options_.launchdOverrideProbe && manager_.options_.launchdOverrideProbe()) {
        manager_.log_.fault("register refused and launchd carries a persistent disable override for {} — reinstall/reboot "
                   "cannot clear this",
                   LaunchdOverride::label);
        manager_.launchdOverrideDetected.set(true);
        co_await repairLaunchdOverride(controller, interactive);
        co_return;
    }
    // The service is registered in spite of the exception, so enable() ends normally here and the
    // poll waits for the approval.
    if (daemon == HelperServiceStatus::requiresApproval || daemon == HelperServiceStatus::enabled) {
        manager_.log_.notice("register() threw but service.status={} — treating as approval-pending, not failure",
                    describe(daemon));
        manager_.status.set(HelperStatus::requiresApproval());
        manager_.openLoginItems();
        manager_.registration_.startApprovalPoll();
        co_return;
    }
    manager_.status.set(HelperStatus::error(HelperManager::installationFailedMessage));
    std::rethrow_exception(error);
}

Task<void> DaemonEnabler::repairLaunchdOverride(std::shared_ptr<HelperServiceController> controller,
                                                bool interactive) {
    // The repair asks for administrator rights, so it runs only for an enable with interactive
    // set. The reconnect after an automatic reset passes false and gets the error at once.
    if (!interactive) {
        manager_.status.set(HelperStatus::error(LaunchdOverride::errorMessage()));
        throw EnableError::launchdDisableOverride();
    }
    const bool repaired = co_await manager_.registration_.runOverrideRepair();
    // A repair that reports success while the override is still there did not work.
    if (!repaired || (manager_.options_.launchdOverrideProbe && manager_.options_.launchdOverrideProbe())) {
        manager_.log_.notice("launchd override repair declined or ineffective — surfacing manual fix");
        manager_.status.set(HelperStatus::error(LaunchdOverride::errorMessage()));
        throw EnableError::launchdDisableOverride();
    }
    manager_.log_.notice("launchd override cleared via admin elevation — retrying registration");
    manager_.launchdOverrideDetected.set(false);
    // Registration is tried once more. A failure here is final and does not go back to
    // handleRegistrationFailure(), so the repair cannot repeat itself.
    std::exception_ptr failure;
    try {
        controller->registerService();
    } catch (const std::exception& error) {
        manager_.log_.fault("register still refused after override clear: {}", error.what());
        failure = std::current_exception();
    }
    if (failure) {
        manager_.status.set(HelperStatus::error(HelperManager::installationFailedMessage));
        std::rethrow_exception(failure);
    }
    manager_.registration_.ensureLoginItem();
    manager_.rawDaemonStatus.set(controller->status());
    co_await continueAfterRegistration(controller);
}

Task<void> DaemonEnabler::disable() {
    auto self = manager_.shared_from_this();
    // The order matters: the limit and the keys are reset while the helper can still be reached,
    // and only then is it told to quit and unregistered. Without a connection these requests are
    // skipped and the service is just unregistered.
    if (const auto helper = manager_.proxy()) {
        using Answer = std::pair<bool, std::optional<HelperErrorInfo>>;
        // Removing battery control forgets the limit, so turning it on again starts without one.
        std::function<void(std::function<void(Answer)>)> clearLimit = [helper](std::function<void(Answer)> done) {
            helper->clearChargeLimit(
                [done](bool success, std::optional<HelperErrorInfo> error) { done({success, std::move(error)}); });
        };
        auto cleared = awaitReply<Answer>(manager_.env_.clock, manager_.env_.mainQueue, std::chrono::seconds(5), std::move(clearLimit));
        // An empty answer is a timeout after 5 s, a false one a failure reported by the helper.
        // Either is only logged, so that a helper that does not respond cannot prevent its own
        // removal.
        if (const auto answer = co_await cleared; !answer || !answer->first) {
            manager_.log_.error("disable(): clearing the charge limit {}", answer ? "reported failure" : "timed out");
        }
        std::function<void(std::function<void(Answer)>)> resetKeys = [helper](std::function<void(Answer)> done) {
            helper->resetAllSMCKeys(
                [done](bool success, std::optional<HelperErrorInfo> error) { done({success, std::move(error)}); });
        };
        auto reply = awaitReply<Answer>(manager_.env_.clock, manager_.env_.mainQueue, std::chrono::seconds(5), std::move(resetKeys));
        const auto answer = co_await reply;
        if (!answer || !answer->first) {
            manager_.log_.fault("disable(): SMC key reset {} — charge keys may remain pinned; battery could stay stuck not charging",
                       answer ? "reported failure" : "timed out");
        }
        helper->quit();
    }
    // Kept until the end, so that the link, the status and the settings are cleared even when
    // unregistering fails; the caller still gets the exception.
    std::exception_ptr unregisterFailure;
    try {
        manager_.options_.serviceFactory()->unregisterService();
    } catch (const std::exception& error) {
        manager_.log_.fault("unregister failed: {}", error.what());
        unregisterFailure = std::current_exception();
    }
    // Nothing suspends between quit() and this call, so a callback posted when the helper exits
    // finds its link no longer current and neither schedules a reconnect nor replaces the disabled
    // status.
    manager_.connection_.teardown();
    manager_.status.set(HelperStatus::disabled());
    manager_.env_.settings->settings.modify([](PelmoxSettings& settings) {
        settings.userHasApprovedHelperBefore = false;
        settings.helperBundleCDHashAtLastConnect.reset();
    });
    manager_.env_.settings->save();
    manager_.staleHelperPhase.set(StaleHelperPhase::none);
    manager_.health_.forgetStaleRepair();
    if (unregisterFailure) std::rethrow_exception(unregisterFailure);
}

Task<void> DaemonEnabler::resetHelper() {
    auto self = manager_.shared_from_this();
    manager_.log_.notice("resetHelper — unregister + re-register cycle");
    auto controller = manager_.options_.serviceFactory();
    // The link goes before the service does, so its end is not taken for a crash. With the history
    // forgotten, the next connection counts as cold and gets the second ping and all three
    // reconnects.
    manager_.connection_.teardown();
    manager_.connection_.forgetHistory();
    // A failure to unregister is ignored; the registration that follows decides how the reset
    // ends.
    try {
        controller->unregisterService();
    } catch (const std::exception&) {
    }
    std::exception_ptr failure;
    try {
        co_await manager_.registration_.registerWithSettleRetry(controller);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The status is refreshed on success and on failure alike, since teardown() does not
        // change it and it would otherwise still describe the time before the reset.
        manager_.registration_.refreshStatus();
        if (manager_.status.get().kind == HelperStatus::Kind::requiresApproval) manager_.openLoginItems();
        co_return;
    }
    manager_.log_.fault("resetHelper: register failed after unregister — {}", describeException(failure));
    manager_.registration_.refreshStatus();
    std::rethrow_exception(failure);
}

// Tries enable() first and the reset only when that throws. Exceptions end here: the caller gets a
// message to show, or nullopt when the helper is enabled.
Task<std::optional<std::string>> DaemonEnabler::recoverAdvancedControl() {
    auto self = manager_.shared_from_this();
    bool enableFailed = false;
    try {
        co_await enable(true);
    } catch (...) {
        enableFailed = true;
    }
    if (enableFailed) {
        bool resetFailed = false;
        try {
            co_await resetHelper();
        } catch (...) {
            resetFailed = true;
        }
        if (resetFailed) {
            manager_.openLoginItems();
            co_return std::string(HelperManager::recoverOpenedSettingsMessage);
        }
    }
    // The absence of an exception is not enough: enable() also returns normally while approval is
    // pending or when the first pings went unanswered. The published status therefore chooses the
    // message.
    switch (manager_.status.get().kind) {
        case HelperStatus::Kind::enabled:
            co_return std::nullopt;
        case HelperStatus::Kind::requiresApproval:
            manager_.openLoginItems();
            co_return std::string(HelperManager::recoverAlmostThereMessage);
        default:
            manager_.openLoginItems();
            co_return std::string(HelperManager::recoverOpenedSettingsMessage);
    }
}

void DaemonEnabler::handleUnansweredFirstPings() {
    HelperManager& m = manager_;
    const HelperServiceStatus daemon = m.options_.serviceFactory()->status();
    m.rawDaemonStatus.set(daemon);
    if (const auto& unusable = m.connection_.unusableAddress()) {
        // Not a helper that did not answer: no helper can be reached there, and no reset helps.
        const std::string reason = *unusable;
        m.log_.error("helper unreachable: {}", reason);
        m.connection_.teardown();
        m.status.set(HelperStatus::error(reason));
        return;
    }
    m.log_.fault("first-ping timeout — service.status={}", describe(daemon));
    m.connection_.teardown();
    const bool registered =
        daemon == HelperServiceStatus::enabled || daemon == HelperServiceStatus::requiresApproval;
    // The flag is set before the reset starts. Once it is set, a registered daemon that stays
    // silent is no longer reset but goes on to the reports below.
    if (registered && !hasAttemptedAutoReset_) {
        hasAttemptedAutoReset_ = true;
        m.log_.notice("first-ping timeout with BTM-reports-OK — auto-resetting helper to clear stale LWCR cache");
        // Handed to the main queue and not awaited: this runs inside perform(), whose attempt must
        // settle first. An enable() before that would join this attempt instead of opening a new
        // link.
        spawnOnMain(m.env_.mainQueue, automaticReset(m.shared_from_this()));
        return;
    }
    // Reached only after a reset has been tried, since a daemon waiting for approval counts as
    // registered above.
    if (daemon == HelperServiceStatus::requiresApproval) {
        m.status.set(HelperStatus::requiresApproval());
        m.openLoginItems();
        return;
    }
    if (daemon == HelperServiceStatus::notRegistered || daemon == HelperServiceStatus::notFound) {
        m.status.set(HelperStatus::error(HelperManager::notInstalledMessage));
        return;
    }
    // A daemon reported as enabled ends here when it still does not answer after the reset.
    m.status.set(HelperStatus::error(HelperManager::notRunningMessage()));
    m.openLoginItems();
}

// The manager is passed by value and so lives in the coroutine's frame until the task ends, even
// if its owner lets go of it meanwhile.
Task<void> DaemonEnabler::automaticReset(std::shared_ptr<HelperManager> self) {
    std::exception_ptr failure;
    try {
        co_await self->resetHelper();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The reset does not connect by itself; with the daemon allowed, connect once more. A
        // second failure then finds the reset already tried and reports it instead of looping.
        if (self->rawDaemonStatus.get() == HelperServiceStatus::enabled) {
            auto reconnect = failureOf(self->enable(false));
            if (const auto reconnectFailure = co_await reconnect) {
                self->log_.error("reconnect after auto-reset failed: {}", *reconnectFailure);
            }
        }
        co_return;
    }
    // These defaults stand for an exception not derived from std::exception, which has no text to
    // log and is treated as an ordinary failure.
    std::string description = "unknown error";
    bool wedged = false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        description = error.what();
        wedged = ServiceManagementError::isOperationNotPermitted(error);
    } catch (...) {
    }
    self->log_.fault("auto-reset failed: {}", description);
    if (wedged) {
        const bool overrideFound = self->options_.launchdOverrideProbe && self->options_.launchdOverrideProbe();
        self->launchdOverrideDetected.set(overrideFound);
        self->log_.fault(
            "BTM wedge detected — SMAppService rejected re-register with 'Operation not permitted' (launchd "
            "disable override: {}). Halting reconnect loop.",
            overrideFound);
        // All automatic retries stop here. The flag makes handleInterruption() tear down without
        // scheduling a reconnect, cancelReconnect() stops one already scheduled, and the approval
        // poll ends too. A connection that answers clears the flag again.
        self->requiresFullBTMReset.set(true);
        self->connection_.cancelReconnect();
        self->registration_.stopApprovalPoll();
        self->status.set(HelperStatus::error(overrideFound ? LaunchdOverride::errorMessage()
                                                           : HelperManager::btmRejectedMessage));
        co_return;
    }
    // Any other failure leaves requiresFullBTMReset alone, so reconnects after an interruption
    // remain possible.
    self->status.set(HelperStatus::error(HelperManager::autoResetFailedMessage));
    self->openLoginItems();
}

}  // namespace pelmox
