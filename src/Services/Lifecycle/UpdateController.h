#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/ApplicationActivation.h"
#include "Platform/Desktop/ApplicationInfo.h"
#include "Platform/Desktop/Notifier.h"
#include "Platform/Desktop/Updater.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class NotificationCenter;
class SettingsManager;

// Puts software updates in the hands of the updater, which it starts only when the build is
// configured for signed updates (a real signing key and an https feed). Runs one background
// check shortly after launch, lets a person start a check, mirrors the updater's can-check state
// and automatic-check switch, and turns automatic checks and downloads on or off together.
// While an update window is to be shown the application becomes a regular application in front
// and the update windows float; afterwards the activation policy returns to what the settings
// ask for. An update that a background check finds while the application is not in front is
// announced with a notification instead.
//
// Main thread only: every member and every updater callback runs there; delayed work holds the
// controller weakly. Create it with create(); the application keeps one for its whole life.
class UpdateController final : public UpdaterDelegate, public std::enable_shared_from_this<UpdateController> {
    struct Passkey {};

public:
    struct Environment {
        std::shared_ptr<Updater> updater;
        std::shared_ptr<Notifier> notifier;
        std::shared_ptr<ApplicationActivation> activation;
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<Clock> clock;
        SettingsManager* settings = nullptr;          // showInDock; required
        NotificationCenter* notifications = nullptr;  // "PelmoxDismissPopover"; required
        ApplicationInfo info;
    };

    static constexpr Duration launchCheckWindow = std::chrono::seconds(120);
    static constexpr Duration launchCheckDelay = std::chrono::seconds(3);
    static constexpr Duration pinInterval = std::chrono::milliseconds(400);
    static constexpr int pinAttempts = 40;
    static constexpr const char* updateNotificationIdentifier = "pelmox.update.available";
    static constexpr const char* dismissPopoverNotification = "PelmoxDismissPopover";

    // Creates the controller and starts the updater when the build is configured.
    static std::shared_ptr<UpdateController> create(Environment environment);
    UpdateController(Passkey, Environment environment);

    // The signing key is present, not empty and not the placeholder, and the feed is https.
    static bool isConfigured(const ApplicationInfo& info);
    bool isConfigured() const { return isConfigured(env_.info); }

    // Mirrors of the updater for the settings panel; only setAutoUpdatesEnabled changes the
    // updater.
    Published<bool> canCheckForUpdates{false};
    Published<bool> autoUpdatesEnabled{false};

    // Schedules the launch check, 3 s from now. Nothing when not configured.
    void bootstrap();
    // A person's check, with the updater's window in front. Nothing when not configured.
    void checkForUpdates();
    // Sets automatic checks and downloads; turning them on also checks at once.
    void setAutoUpdatesEnabled(bool enabled);

    // UpdaterDelegate.
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    void willShowUpdate(const UpdateOffer& offer, bool userInitiated) override;
    void didGiveUserAttentionToUpdate() override;
    void willFinishUpdateSession() override;
    void willRelaunchApplication() override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) override;

private:
    void start();
    void promoteActivationPolicyForUpdate();
    void restoreActivationPolicyAfterUpdate();
    void startPinning();
    void stopPinning() { ++pinScanGeneration_; }
    void scanAndPinUpdateWindows(int generation, int attemptsLeft);
    void postUpdateAvailableNotification(const std::string& version);
    // Runs `work` on the main queue after `delay`, while the controller lives.
    void afterDelay(Duration delay, std::function<void(UpdateController&)> work);

    Logger log_{"com.pelmox.app", "update"};
    Environment env_;
    int pinScanGeneration_ = 0;
    MonotonicTime launchedAt_;
    bool didPromoteActivationPolicyForUpdate_ = false;
    Subscription canCheckMirror_;
    Subscription autoCheckMirror_;
};

}  // namespace pelmox
