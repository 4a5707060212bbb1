/*
 * Connects the updater to the application's activation policy, windows and notifications. create()
 * builds the object and then runs start(), which sets the delegate, starts a configured updater
 * and mirrors two of its published values. Checks go out through bootstrap(), checkForUpdates()
 * and the automatic-update switch; the updater answers through the delegate calls, which bring the
 * application forward and float the windows, or post a notification. A promotion flag and a scan
 * generation are shared by these calls, so that the end of a session undoes what its beginning
 * did.
 */
#include "Services/Lifecycle/UpdateController.h"

#include <string_view>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

std::shared_ptr<UpdateController> UpdateController::create(Environment environment) {
    // weak_from_this() is empty until a shared_ptr owns the object, so start() has to follow
    // make_shared and cannot move into the constructor.
    auto controller = std::make_shared<UpdateController>(Passkey{}, std::move(environment));
    controller->start();
    return controller;
}

// env_ is declared before launchedAt_, so the clock is in place when the launch time is read from
// it. Swapping the two members in the class would break this.
UpdateController::UpdateController(Passkey, Environment environment)
    : env_(std::move(environment)), launchedAt_(env_.clock->monotonicNow()) {}

bool UpdateController::isConfigured(const ApplicationInfo& info) {
    const auto& key = info.updatePublicKey;
    if (!key || key->empty() || *key == ApplicationInfo::updatePublicKeyPlaceholder) return false;
    return info.updateFeedURL && std::string_view(*info.updateFeedURL).starts_with("https://");
}

void UpdateController::start() {
    const bool configured = isConfigured();
    // Set before the updater starts, so that a callback made while it starts already has a
    // receiver.
    env_.updater->setDelegate(weak_from_this());
    if (configured) env_.updater->start();
    autoUpdatesEnabled.setIfChanged(env_.updater->automaticallyChecksForUpdates.get());
    canCheckMirror_ = env_.updater->canCheckForUpdates.subscribeAndReceive(
        [this](bool canCheck) { canCheckForUpdates.setIfChanged(canCheck); });
    autoCheckMirror_ = env_.updater->automaticallyChecksForUpdates.subscribeAndReceive(
        [this](bool automatic) { autoUpdatesEnabled.setIfChanged(automatic); });
    if (configured) {
        log_.info("updater started with its feed configured");
    } else {
        log_.notice(
            "updater dormant: the update signing key is still the placeholder; automatic updates stay off until "
            "release signing is configured");
    }
}

// The clock's callback uses just its captures and posts to the main queue. The weak pointer is
// locked inside the posted closure, so a pending delay never keeps the controller alive, and the
// work is dropped if the controller has gone.
void UpdateController::afterDelay(Duration delay, std::function<void(UpdateController&)> work) {
    const std::weak_ptr<UpdateController> weak = weak_from_this();
    env_.clock->callAfter(delay, [weak, queue = env_.mainQueue, work = std::move(work)] {
        queue->post([weak, work] {
            if (auto controller = weak.lock()) work(*controller);
        });
    });
}

void UpdateController::bootstrap() {
    if (!isConfigured()) return;
    afterDelay(launchCheckDelay, [](UpdateController& controller) {
        controller.log_.info("launch update check");
        controller.env_.updater->checkForUpdatesInBackground();
    });
}

void UpdateController::checkForUpdates() {
    if (!isConfigured()) return;
    const std::weak_ptr<UpdateController> weak = weak_from_this();
    // The policy is promoted and the scan begun before the check, so a window the updater opens
    // meanwhile is floated by one of the later passes.
    env_.mainQueue->post([weak] {
        auto controller = weak.lock();
        if (!controller) return;
        controller->env_.notifications->post(dismissPopoverNotification);
        controller->promoteActivationPolicyForUpdate();
        controller->startPinning();
        controller->env_.updater->checkForUpdates();
    });
}

void UpdateController::setAutoUpdatesEnabled(bool enabled) {
    if (!isConfigured()) return;
    // autoUpdatesEnabled is not written here; it follows through the subscription made in start().
    env_.updater->setAutomaticallyChecksForUpdates(enabled);
    env_.updater->setAutomaticallyDownloadsUpdates(enabled);
    if (enabled) env_.updater->checkForUpdatesInBackground();
}

void UpdateController::willShowUpdate(const UpdateOffer& offer, bool userInitiated) {
    // An update found 5 s after launch in a regular application is shown in front; the same one
    // found at 120 s is announced by notification, because the comparison is strict.
    const bool recentLaunch = env_.clock->monotonicNow() - launchedAt_ < launchCheckWindow;
    const bool foreground =
        userInitiated || (recentLaunch && env_.activation->activationPolicy() == ActivationPolicy::regular);
    if (foreground) {
        promoteActivationPolicyForUpdate();
        startPinning();
        return;
    }
    postUpdateAvailableNotification(offer.displayVersion);
}

void UpdateController::didGiveUserAttentionToUpdate() {
    env_.notifier->removeDelivered({updateNotificationIdentifier});
}

void UpdateController::willFinishUpdateSession() {
    // Nothing is cancelled: the raised generation makes the pending pass return at its first
    // check.
    stopPinning();
    restoreActivationPolicyAfterUpdate();
}

void UpdateController::willRelaunchApplication() {
    log_.info("Pelmox will relaunch to finish installing an update");
}

void UpdateController::didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) {
    // Does nothing when willFinishUpdateSession() has already restored the policy, and covers a
    // cycle that ends without that call.
    restoreActivationPolicyAfterUpdate();
    if (!error) return;
    if (error->code == UpdaterError::noUpdateFoundCode) {
        log_.info("update check finished: no update available");
        return;
    }
    log_.error("update cycle failed for {}: {}", describe(kind), error->description);
}

void UpdateController::promoteActivationPolicyForUpdate() {
    // The flag is set only on a real change, so an application that was already regular is left
    // alone by the restore. A repeated promotion keeps the flag set by the first.
    if (env_.activation->activationPolicy() != ActivationPolicy::regular) {
        env_.activation->setActivationPolicy(ActivationPolicy::regular);
        didPromoteActivationPolicyForUpdate_ = true;
    }
    env_.activation->activate();
}

void UpdateController::restoreActivationPolicyAfterUpdate() {
    if (!didPromoteActivationPolicyForUpdate_) return;
    didPromoteActivationPolicyForUpdate_ = false;
    // Read at this moment rather than remembered from before the promotion, so a Dock setting
    // changed during the update takes effect.
    const bool showInDock = env_.settings->settings.snapshot()->showInDock;
    env_.activation->setActivationPolicy(showInDock ? ActivationPolicy::regular : ActivationPolicy::accessory);
}

void UpdateController::startPinning() {
    scanAndPinUpdateWindows(++pinScanGeneration_, pinAttempts);
}

// Passes repeat because update windows may open at different times. With 40 attempts 400 ms apart,
// the first pass runs at once and the last 15.6 s later; the call after that finds 0 left and
// ends. A newer startPinning() ends an older scan through the generation, so two never run on side
// by side.
void UpdateController::scanAndPinUpdateWindows(int generation, int attemptsLeft) {
    if (generation != pinScanGeneration_ || attemptsLeft <= 0) return;
    env_.updater->floatUpdateWindows();
    afterDelay(pinInterval, [generation, attemptsLeft](UpdateController& controller) {
        controller.scanAndPinUpdateWindows(generation, attemptsLeft - 1);
    });
}

void UpdateController::postUpdateAvailableNotification(const std::string& version) {
    env_.notifier->requestAuthorization([](bool) {});
    NotificationRequest request;
    // didGiveUserAttentionToUpdate() withdraws the notification by this same identifier.
    request.identifier = updateNotificationIdentifier;
    request.title = "A new version of Pelmox is available";
    request.body = "Version " + version + " is ready to install.";
    request.categoryIdentifier = updateNotificationIdentifier;
    env_.notifier->add(std::move(request), nullptr);
}

}  // namespace pelmox
