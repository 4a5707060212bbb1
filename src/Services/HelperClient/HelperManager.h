#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Helper/HelperCapabilities.h"
#include "Helper/HelperState.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/System/HelperServiceController.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/WorkspaceNotifications.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Concurrency/Task.h"
#include "Services/Rules/BatteryControlHelper.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"
#include "Services/HelperClient/ClamshellDisplayWatch.h"
#include "Services/HelperClient/DaemonConnection.h"
#include "Services/HelperClient/DaemonEnabler.h"
#include "Services/HelperClient/DaemonHealth.h"
#include "Services/HelperClient/DaemonRegistration.h"
#include "Services/HelperClient/HelperLink.h"
#include "Services/HelperClient/HelperManagerTypes.h"
#include "Services/HelperClient/HelperProxy.h"
#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "Services/Lifecycle/LoginItemControl.h"

namespace pelmox {

class AppLocator;
class ExternalDisplayProbe;
class NotificationCenter;
class SettingsManager;

// The application's one client of the privileged helper daemon: registers the daemon with the
// service management, follows the person's approval, opens and keeps the one connection to it,
// checks its health and version, repairs broken registrations, and publishes what it knows.
// Every command to the helper goes through the proxy it hands out. It is the public face of
// parts that each own the state of one job: the connection (DaemonConnection), the health checks
// (DaemonHealth), the registration with the service management (DaemonRegistration), turning
// battery control on and off (DaemonEnabler) and the clamshell display watch
// (ClamshellDisplayWatch).
//
// Main thread only: every member is called there, every published value changes there, and the
// asynchronous operations (Tasks) run there, suspending while they wait for the helper, the
// service management or a timer, so other main-thread work goes on meanwhile. Callbacks from
// other threads (link handlers, replies, time-outs) only post to the main queue and find the
// manager through a weak reference. Create it with create(); it is meant to live for the whole
// process (shared()). The rule engines see it as a BatteryControlHelper.
class HelperManager final : public BatteryControlHelper, public std::enable_shared_from_this<HelperManager> {
    struct Passkey {};

public:
    using Status = HelperStatus;

    // The platform and time, set once by whoever creates the manager.
    struct Environment {
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<Clock> clock;
        SettingsManager* settings = nullptr;              // the settings record; required
        NotificationCenter* notifications = nullptr;      // application events; required
        // A new, idle connection to the helper's service (the privileged Mach service).
        std::function<std::shared_ptr<HelperLink>()> makeConnection;
        // Battery control is available on this Mac (model, battery, system version).
        std::function<bool()> batteryControlAvailable;
        // The running build's code hash; none when it cannot be read.
        std::function<std::optional<std::string>()> currentBundleCDHash;
        // Opens System Settings at Login Items.
        std::function<void()> openLoginItemsSettings;
        // Where another tool's application is installed, by bundle identifier; may be null.
        std::shared_ptr<const AppLocator> applications;
        // Whether a display other than the built-in one is connected; may be null (none).
        std::shared_ptr<ExternalDisplayProbe> displays;
        // The login item; may be null (nothing to turn on).
        std::shared_ptr<LoginItemControl> loginItem;
    };

    // The injected operations of the manager; each can be replaced by its creator. Empty ones
    // take the defaults noted.
    struct Options {
        // Other charge-limiting tools, for the preflight. Default: none found. Replaceable later
        // through configure(conflictProbe).
        std::function<std::optional<ConflictReport>()> conflictProbe;
        // The system's own charge limit in percent when it is active. Default: none.
        std::function<std::optional<int>()> macOSChargeLimitProbe;
        // Makes the registration controller; a fresh one at every use. Required.
        std::function<std::shared_ptr<HelperServiceController>()> serviceFactory;
        // Whether launchd carries a disable override for the helper's label. Default: false.
        std::function<bool()> launchdOverrideProbe;
        // Tries to clear that override with administrator rights; runs off the main thread.
        // Default: false.
        std::function<bool()> launchdOverrideRepair;
        // Where that repair runs: it may wait long for a password prompt. Default: a thread of
        // its own for each repair.
        std::shared_ptr<BackgroundExecutor> overrideRepairThread;
        // Asks the running helper to exit. Default: quit through the current proxy, if any.
        std::function<void(HelperManager&)> staleHelperQuitter;
        // Reconnects after an outdated helper was restarted. Default: enable(false), errors
        // ignored.
        std::function<Task<void>(std::shared_ptr<HelperManager>)> staleHelperReconnector;
        // The code-signing team the helper must be signed by; empty refuses every connection.
        std::string teamIdentifier;

        PingBudgets pingBudgets;
        std::vector<double> btmSettleRetryDelays{0.3, 0.6, 1.2};
        double staleRestartTimeout = 30.0;
    };

    // The band the helper takes (the settings' slider keeps to it too).
    static constexpr std::int64_t sailingBandLowest = 1;
    static constexpr std::int64_t sailingBandHighest = 20;

    static constexpr std::string_view logSubsystem = "com.pelmox.app.batterycontrol";
    static constexpr std::string_view logCategory = "HelperManager";

    // Notification names of the application's life, posted by the desktop shell.
    static constexpr const char* applicationDidBecomeActive = ApplicationNotification::didBecomeActive;
    static constexpr const char* applicationWillResignActive = ApplicationNotification::willResignActive;
    static constexpr const char* applicationDidChangeScreenParameters = "Pelmox.applicationDidChangeScreenParameters";
    // System Settings at Login Items, where the person allows the helper.
    static constexpr const char* loginItemsSettingsURL =
        "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

    // Builds the manager: reads the registration status, runs the bundle-rebuild check (which
    // may start a reset it does not wait for) and registers for the application's events. Call
    // on the main thread.
    static std::shared_ptr<HelperManager> create(Environment environment, Options options);
    HelperManager(Passkey, Environment environment, Options options);
    ~HelperManager() override;
    HelperManager(const HelperManager&) = delete;
    HelperManager& operator=(const HelperManager&) = delete;

    // The process-wide manager, once the application has set it.
    static std::shared_ptr<HelperManager> shared();
    static void setShared(std::shared_ptr<HelperManager> manager);

    // Published values; each assignment is published on the main thread.
    Published<HelperStatus> status{HelperStatus::disabled()};
    Published<bool> isConnecting{false};
    Published<std::optional<HelperState>> helperState;
    Published<std::optional<HelperCapabilities>> capabilities;
    Published<bool> helperOutdated{false};
    Published<StaleHelperPhase> staleHelperPhase{StaleHelperPhase::none};
    Published<bool> requiresFullBTMReset{false};
    Published<bool> launchdOverrideDetected{false};
    Published<bool> bundleNotInstalledDetected{false};
    Published<HelperServiceStatus> rawDaemonStatus{HelperServiceStatus::notRegistered};
    // The low-power rules' heat pause while it lasts: the helper's limit is then the pause's, and
    // the person's own limit (or none) comes back when it ends.
    Published<std::optional<HeatPauseHold>> heatPause;

    // Registers the daemon if needed and connects. `interactive` only for a person's explicit
    // action: only then may the administrator prompt appear. Throws EnableError or the service
    // management's registration error; a connection whose first pings go unanswered is not an
    // error (see status).
    Task<void> enable(bool interactive);
    // Neutral SMC keys, helper quits, daemon unregistered, status disabled, approval forgotten.
    // Throws only the unregister error, after all of that.
    Task<void> disable();
    // Unregister and register again (clears a stale or wedged registration). Throws the
    // registration error after the status was refreshed.
    Task<void> resetHelper();
    // The best-effort repair behind the re-enable buttons: none when control is back, else the
    // sentence to show (System Settings is then open at Login Items). Never throws.
    Task<std::optional<std::string>> recoverAdvancedControl();

    // Reads the registration again and connects once the person has allowed the helper: the
    // approval poll's tick, also run at once by whoever just saw the person allow it.
    static Task<void> approvalPollTick(std::weak_ptr<HelperManager> weak);

    // Replaces the conflict probe (the application installs the conflict detector's).
    void configure(std::function<std::optional<ConflictReport>()> conflictProbe);

    // While the person's approval is awaited: reads the registration again now and connects once
    // it is approved. A screen that waits for the approval calls it when it opens and after it
    // approved the helper itself; the approval poll calls it every few seconds. Does nothing in
    // any other status.
    void checkApprovalNow();

    // Commands may be sent: the helper is current, its state is known and no repair runs. Read
    // it before every command through proxy().
    bool controlAvailable() const override;
    // The helper's command interface while the status is enabled and a connection exists; a new
    // proxy at every read. Its calls have no time limit: callers that must not hang bound them.
    std::optional<HelperProxy> proxy();
    // proxy() while controlAvailable(), else none.
    std::optional<HelperProxy> controlProxy();
    // Starts one read of the helper's state and returns at once.
    void refreshHelperStateNow() override;
    // Reads the helper's state and capabilities and publishes them (each read bounded by the
    // reply limit); ends at once without a connection.
    Task<void> refreshHelperState();

    // What the rule engines use: the status, the last state and three commands through proxy().
    bool isEnabled() const override { return status.get().isEnabled(); }
    bool hasProxy() const override { return status.get().isEnabled() && connection_.link() != nullptr; }
    std::optional<HelperState> currentHelperState() const override { return helperState.get(); }
    bool setChargeLimit(std::uint8_t percent, Reply reply) override;
    bool clearChargeLimit(Reply reply) override;
    bool releaseLimitUntilFullThenRestore(Reply reply) override;
    void reportHeatPause(std::optional<HeatPauseHold> hold) override { heatPause.set(std::move(hold)); }

    // The sentences of the status.
    static constexpr const char* connectionLostMessage = "Helper connection lost. Try Reset Helper.";
    static constexpr const char* signatureUnreadableMessage = "Helper signature unreadable. Please reinstall Pelmox.";
    static constexpr const char* notInstalledMessage =
        "Helper isn't installed. Try Reset Helper in Battery Control settings.";
    static constexpr const char* crashedRepeatedlyMessage =
        "Helper crashed repeatedly. Try Reset Helper in Battery Control settings.";
    static constexpr const char* installationFailedMessage = "Helper installation failed — please reinstall Pelmox.";
    static constexpr const char* unsupportedMessage = "Advanced battery control isn't available on this Mac.";
    static constexpr const char* statusUnknownMessage = "Helper status unknown.";
    static constexpr const char* moveToApplicationsMessage = RegistrationRefused::installFirstMessage;
    static constexpr const char* btmRejectedMessage =
        "macOS rejected helper registration. Run the Background Items Reset to clear the system cache.";
    static constexpr const char* autoResetFailedMessage =
        "Helper isn't running. Open Settings → Battery Control → Reset Helper to refresh the registration.";
    static const std::string& notRunningMessage();

    static constexpr const char* recoverAlmostThereMessage = "Almost there — turn on Pelmox Helper in Login Items.";
    static constexpr const char* recoverOpenedSettingsMessage =
        "Opened Login Items — turn on Pelmox Helper there to finish.";

private:
    // The parts, each owning the state of its job; they publish through the manager.
    friend class DaemonConnection;
    friend class DaemonEnabler;
    friend class DaemonHealth;
    friend class DaemonRegistration;

    void observeApplicationEvents();
    Task<void> sleepSeconds(double seconds);
    void openLoginItems();

    Environment env_;
    Options options_;
    Logger log_{std::string(logSubsystem), std::string(logCategory)};

    DaemonConnection connection_{*this};
    DaemonHealth health_{*this};
    DaemonRegistration registration_{*this};
    DaemonEnabler enabler_{*this};
    Subscription didBecomeActiveObserver_;
    Subscription willResignActiveObserver_;
    Subscription screenParamsObserver_;
    Subscription settingsObserver_;
    // Made by create(): it reaches the manager weakly.
    std::shared_ptr<ClamshellDisplayWatch> clamshellWatch_;
};

}  // namespace pelmox
