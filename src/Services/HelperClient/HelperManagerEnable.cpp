// Turning battery control on and off: enable (availability, preflight, registration, the
// system's answer, the launchd override repair, then the connection), disable, the
// unregister-register reset and the best-effort recovery behind the re-enable buttons.

#include "Services/HelperClient/HelperManager.h"
#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "Services/HelperClient/LaunchdOverride.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

// Rethrowing is the way to inspect the type behind an exception_ptr. The pointer must not be null,
// and every other exception type gives false.
bool isNonInstalledLocationRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RegistrationRefused& refusal) {
        return refusal.kind() == RegistrationRefused::Kind::nonInstalledLocation;
    } catch (...) {
        return false;
    }
}

}  // namespace

// A normal return can also mean that approval is pending, so the caller has to look at status. The
// interactive flag matters only for the launchd override repair: without it no elevation is
// attempted.
Task<void> HelperManager::enable(bool interactive) {
    auto self = shared_from_this();
    // An availability check that was not supplied counts as available.
    if (env_.batteryControlAvailable && !env_.batteryControlAvailable()) {
        log_.notice("enable() refused: hardware/OS does not support advanced battery control");
        status.set(HelperStatus::error(unsupportedMessage));
        throw EnableError::unsupportedHardware();
    }
    preflightConflicts();

    auto controller = options_.serviceFactory();
    rawDaemonStatus.set(controller->status());
    // An already enabled daemon is not registered again; only the connection is made.
    if (controller->status() == HelperServiceStatus::enabled) {
        ensureLoginItemForBatteryControl();
        co_await establishConnection();
        co_return;
    }
    std::exception_ptr failure;
    try {
        controller->registerService();
    } catch (const std::exception& error) {
        log_.fault("register failed: {}", error.what());
        // Kept for later because co_await is not allowed inside a catch handler, and handling the
        // failure has to suspend.
        failure = std::current_exception();
    }
    if (failure) {
        co_await handleRegistrationFailure(controller, failure, interactive);
        co_return;
    }
    ensureLoginItemForBatteryControl();
    // Read again because a registration that did not throw may still be waiting for approval.
    rawDaemonStatus.set(controller->status());
    co_await continueAfterRegistration(controller);
}

// Goes by the status the system reports, not by the fact that registering did not throw. The
// controller is passed by value so the coroutine keeps it alive across suspensions.
Task<void> HelperManager::continueAfterRegistration(std::shared_ptr<HelperServiceController> controller) {
    switch (controller->status()) {
        case HelperServiceStatus::notRegistered:
        case HelperServiceStatus::notFound:
            status.set(HelperStatus::error(installationFailedMessage));
            throw EnableError::notRegistered();
        case HelperServiceStatus::enabled:
            co_await establishConnection();
            co_return;
        case HelperServiceStatus::requiresApproval:
            // The person approves elsewhere while Pelmox stays in front: the poll notices it.
            status.set(HelperStatus::requiresApproval());
            openLoginItems();
            startApprovalPoll();
            co_return;
    }
    // Reached only with a status value outside the cases above.
    status.set(HelperStatus::error(statusUnknownMessage));
    throw EnableError::unknownStatus();
}

// Sorts a refused registration by cause, most specific first: wrong location, launchd override,
// approval pending, and finally a plain failure that passes the original exception on.
Task<void> HelperManager::handleRegistrationFailure(std::shared_ptr<HelperServiceController> controller,
                                                    std::exception_ptr error, bool interactive) {
    if (isNonInstalledLocationRefusal(error)) {
        log_.fault("register refused: Pelmox is not in an installed location — it must be installed (make install)");
        bundleNotInstalledDetected.set(true);
        status.set(HelperStatus::error(moveToApplicationsMessage));
        throw EnableError::bundleNotInstalled();
    }
    const HelperServiceStatus daemon = controller->status();
    rawDaemonStatus.set(daemon);
    // Checked before the daemon status, because a status of enabled or requiresApproval would
    // otherwise send this into the approval poll while the override stays in place. A missing
    // probe counts as no override.
    if (options_.launchdOverrideProbe && options_.launchdOverrideProbe()) {
        log_.fault("register refused and launchd carries a persistent disable override for {} — reinstall/reboot "
                   "cannot clear this",
                   LaunchdOverride::label);
        launchdOverrideDetected.set(true);
        co_await repairLaunchdOverride(controller, interactive);
        co_return;
    }
    // Enabled is treated as pending as well. If registering threw while the status is enabled, the
    // next approvalPollTick() sees enabled, stops the poll and connects.
    if (daemon == HelperServiceStatus::requiresApproval || daemon == HelperServiceStatus::enabled) {
        log_.notice("register() threw but service.status={} — treating as approval-pending, not failure",
                    describe(daemon));
        status.set(HelperStatus::requiresApproval());
        openLoginItems();
        startApprovalPoll();
        co_return;
    }
    status.set(HelperStatus::error(installationFailedMessage));
    std::rethrow_exception(error);
}

Task<void> HelperManager::repairLaunchdOverride(std::shared_ptr<HelperServiceController> controller,
                                                bool interactive) {
    // automaticReset() calls enable(false) and so ends here with the error instead of asking for
    // elevation in the background.
    if (!interactive) {
        status.set(HelperStatus::error(LaunchdOverride::errorMessage()));
        throw EnableError::launchdDisableOverride();
    }
    const bool repaired = co_await runOverrideRepair();
    // A repair that reports success while the override is still there did not work.
    if (!repaired || (options_.launchdOverrideProbe && options_.launchdOverrideProbe())) {
        log_.notice("launchd override repair declined or ineffective — surfacing manual fix");
        status.set(HelperStatus::error(LaunchdOverride::errorMessage()));
        throw EnableError::launchdDisableOverride();
    }
    log_.notice("launchd override cleared via admin elevation — retrying registration");
    launchdOverrideDetected.set(false);
    // Registration is tried once more only. A second refusal is passed to the caller instead of
    // going back to handleRegistrationFailure(), so repair and registration cannot loop.
    std::exception_ptr failure;
    try {
        controller->registerService();
    } catch (const std::exception& error) {
        log_.fault("register still refused after override clear: {}", error.what());
        failure = std::current_exception();
    }
    if (failure) {
        status.set(HelperStatus::error(installationFailedMessage));
        std::rethrow_exception(failure);
    }
    ensureLoginItemForBatteryControl();
    rawDaemonStatus.set(controller->status());
    co_await continueAfterRegistration(controller);
}

// The helper's own work comes first, while it can still be reached, then the unregistration, then
// the local state. A failing step does not stop the later ones; without a proxy the helper's part
// is skipped.
Task<void> HelperManager::disable() {
    auto self = shared_from_this();
    if (const auto helper = proxy()) {
        using Answer = std::pair<bool, std::optional<HelperErrorInfo>>;
        // Removing battery control forgets the limit, so turning it on again starts without one.
        std::function<void(std::function<void(Answer)>)> clearLimit = [helper](std::function<void(Answer)> done) {
            helper->clearChargeLimit(
                [done](bool success, std::optional<HelperErrorInfo> error) { done({success, std::move(error)}); });
        };
        auto cleared = awaitReply<Answer>(env_.clock, env_.mainQueue, std::chrono::seconds(5), std::move(clearLimit));
        // An empty answer means the five seconds ran out, a false one that the helper reported
        // failure. Both are only logged. The next request waits for this result, so an
        // unresponsive helper delays the shutdown by about ten seconds in total.
        if (const auto answer = co_await cleared; !answer || !answer->first) {
            log_.error("disable(): clearing the charge limit {}", answer ? "reported failure" : "timed out");
        }
        std::function<void(std::function<void(Answer)>)> resetKeys = [helper](std::function<void(Answer)> done) {
            helper->resetAllSMCKeys(
                [done](bool success, std::optional<HelperErrorInfo> error) { done({success, std::move(error)}); });
        };
        auto reply = awaitReply<Answer>(env_.clock, env_.mainQueue, std::chrono::seconds(5), std::move(resetKeys));
        const auto answer = co_await reply;
        if (!answer || !answer->first) {
            log_.fault("disable(): SMC key reset {} — charge keys may remain pinned; battery could stay stuck not charging",
                       answer ? "reported failure" : "timed out");
        }
        // Asked to quit only after both replies or their time limits, because the helper has to be
        // running to clear the limit and reset the keys.
        helper->quit();
    }
    // Held until the end so that the teardown, the status and the settings are brought up to date
    // even when unregistering fails. The caller then gets the exception although status already
    // says disabled.
    std::exception_ptr unregisterFailure;
    try {
        options_.serviceFactory()->unregisterService();
    } catch (const std::exception& error) {
        log_.fault("unregister failed: {}", error.what());
        unregisterFailure = std::current_exception();
    }
    teardownConnection();
    status.set(HelperStatus::disabled());
    // The approval mark and the recorded hash belong to the registration being given up. They are
    // cleared before save(), so that the saved settings no longer carry them.
    env_.settings->settings.modify([](PelmoxSettings& settings) {
        settings.userHasApprovedHelperBefore = false;
        settings.helperBundleCDHashAtLastConnect.reset();
    });
    env_.settings->save();
    staleHelperPhase.set(StaleHelperPhase::none);
    staleRepair_.forget();
    if (unregisterFailure) std::rethrow_exception(unregisterFailure);
}

// Re-registers the daemon but does not connect; automaticReset() and reregisterStaleHelper() do
// that themselves afterwards. On failure it refreshes status and throws the registration error.
Task<void> HelperManager::resetHelper() {
    auto self = shared_from_this();
    log_.notice("resetHelper — unregister + re-register cycle");
    auto controller = options_.serviceFactory();
    teardownConnection();
    // The next attempt counts as a cold start with a full set of reconnects.
    hasEverConnected_ = false;
    reconnectAttempt_ = 0;
    try {
        // A failure here is ignored because the daemon may not have been registered at all; the
        // registration that follows decides the outcome.
        controller->unregisterService();
    } catch (const std::exception&) {
    }
    std::exception_ptr failure;
    try {
        co_await registerWithBTMSettleRetry(controller);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        refreshStatusFromService();
        if (status.get().kind == HelperStatus::Kind::requiresApproval) openLoginItems();
        co_return;
    }
    log_.fault("resetHelper: register failed after unregister — {}", describeException(failure));
    refreshStatusFromService();
    std::rethrow_exception(failure);
}

// Gives no text when control is enabled and otherwise a message to show. Failures of enable() and
// resetHelper() do not reach the caller as exceptions.
Task<std::optional<std::string>> HelperManager::recoverAdvancedControl() {
    auto self = shared_from_this();
    bool enableFailed = false;
    try {
        co_await enable(true);
    } catch (...) {
        enableFailed = true;
    }
    // The reset runs only if enable() threw. A pending approval returns normally, so it skips the
    // reset and gets the almost-there message below.
    if (enableFailed) {
        bool resetFailed = false;
        try {
            co_await resetHelper();
        } catch (...) {
            resetFailed = true;
        }
        if (resetFailed) {
            openLoginItems();
            co_return std::string(recoverOpenedSettingsMessage);
        }
    }
    // Neither call proves success by returning, so status decides. After a successful reset it
    // reflects the registration, since resetHelper() does not connect.
    switch (status.get().kind) {
        case HelperStatus::Kind::enabled:
            co_return std::nullopt;
        case HelperStatus::Kind::requiresApproval:
            openLoginItems();
            co_return std::string(recoverAlmostThereMessage);
        default:
            openLoginItems();
            co_return std::string(recoverOpenedSettingsMessage);
    }
}

}  // namespace pelmox
