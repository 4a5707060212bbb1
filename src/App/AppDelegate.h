#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "App/Wiring/PollingState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"
#include "Services/Attribution/EnergyAttribution.h"
#include "ViewModels/BatteryControl/BatteryControlStripController.h"

namespace pelmox {

struct ApplicationServices;
class ApplicationActivity;
class BackgroundExecutor;
class BluetoothBatteryService;
class BatteryControlAutomation;
class DatabaseMaintenance;
class SleepWakeCoordinator;
class WelcomePopupScheduler;
class WelcomePopupController;
class OnboardingWindowControl;
class WorkspaceSleepNotifier;
class IOKitPowerProvider;
class CarbonFootprintService;
class DashboardWindowControl;
class DatabaseCorruptionAlert;
class ExternalDisplayProbe;
class HabitScoringService;
class HelperManager;
class InProcessLogStore;
class LaunchAtLoginManager;
class LoginItemsWindow;
class SimulatedHelperService;
class LaunchSequence;
class MCPServerSwitch;
class MacModelService;
class MainQueue;
class MenuBarVisibility;
class NavigationRequests;
class NotificationResponder;
class Notifier;
class PelmoxApp;
class PelmoxDatabase;
class PowerMonitor;
class PowerViewModel;
struct PopoverServices;
class QtAlerts;
class QtApplicationActivation;
class QtUrlOpener;
class Reachability;
class ReadingSink;
class RuleEngines;
class SandboxSwitch;
class SettingsManager;
class SimulatedMac;
struct SimulatedMacReaders;
class SimulatedPowerSources;
class SimulatedSystemInfo;
class SingleInstance;
class StatusBarController;
class DisplayChangeNotifier;
struct ChargeLimitServices;
struct SettingsPanelServices;
class SettingsWriteBehind;
class SettingsFileNotices;

// The Pelmox application on the simulated Mac: creates every service at launch in one fixed
// order, each step logged at debug level ("launch step: <name>"), owns them for the life of the
// process, wires them with callbacks, published values and notifications, and takes them down
// again in terminate(). Main thread only; `app` must outlive it.
class AppDelegate {
public:
    enum class Launch {
        running,     // run the event loop
        refused,     // not an Apple-silicon Mac, or no telling whether another copy runs: run the
                     // event loop until the alert quits it
        secondCopy,  // another copy runs and was asked to come to the front: exit 0
        failed,      // the simulated Mac cannot be opened: exit 1
    };

    AppDelegate(PelmoxApp& app, std::shared_ptr<MainQueue> mainQueue, Paths paths,
                std::shared_ptr<InProcessLogStore> inProcessLog);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The Apple-silicon gate, the single-copy check, then the launch steps. What a person at the
    // terminal is told goes to `terminal` before anything else happens: the start line of the
    // one running copy, or that another copy runs and was asked to come to the front.
    Launch launch(std::ostream& terminal);

    // Quitting: stops the monitor, stores the open session, flushes the process and agent
    // energy and closes the history, in that order. Once, after the event loop ended.
    void terminate();

private:
    bool openSimulatedMac();
    bool passesAppleSiliconGate();
    enum class CopyCheck { onlyCopy, secondCopy, cannotTell };
    CopyCheck checkOnlyCopy(std::ostream& terminal);
    void addLaunchSteps(LaunchSequence& launch);
    void keepSettingsSaved();

    void warmUpMacModel();
    void makeViewModel();
    void openHistoryAndPowerMonitor();
    void makeChargeGateReader();
    void makeConflictDetector();
    void startHelperManager();
    void followForceDischarge();
    void makeChargeLimitInferrer();
    void makeStatusBarIfShown();
    void makeCalibrationDetector();
    void makeDashboardController();
    void makeSandboxSwitch();
    void makeCalendarService();
    void makeCarbonService();
    void startMCPServer();
    void makeHabitService();
    void connectLowPowerRules();
    void startTopOffRules();
    void followNavigationRequests();
    void answerNotifications();
    void scheduleHelperAutoEnable();
    void pruneHistory();
    void followDatabaseCorruption();
    void makeReadingSink();
    void observeSleepWakeAndFocus();
    void startPowerMonitor();
    void registerLoginItem();
    void markOnboardingComplete();
    std::unique_ptr<OnboardingWindowControl> makeOnboardingWindow();
    std::function<bool()> batteryControlAvailableCheck() const;
    // Shows the simulated system's Login Items window (made on first use).
    void openLoginItems();
    void openDashboardIfAsked();
    void keepWithinReach();
    void bootstrapUpdates();
    void maybeShowWelcomePopup();

    void setStatusItemShown(bool shown);
    // Shows the dashboard window: built on first use, otherwise raised and made key. Every
    // path that opens the dashboard goes through here.
    void showDashboard();
    std::unique_ptr<StatusBarController> makeStatusBarController();
    // What both settings panels work with, made on first use (by the first window that can show
    // a panel) with the write-behind the panels save through.
    const std::shared_ptr<SettingsPanelServices>& settingsPanelServices();
    // What every battery-control strip is made from: the helper, the lid and the displays.
    BatteryControlStripController::Sources batteryControlStripSources() const;
    // What every charge-limit view reads: the popover's section and the dashboard's card.
    PopoverServices chargeLimitCardServices() const;
    void updatePollingState();
    void comeToFront();
    // Runs `work` on the main queue while the delegate exists.
    std::function<void()> onMain(std::function<void(AppDelegate&)> work) const;

    PelmoxApp& app_;
    std::shared_ptr<MainQueue> mainQueue_;
    // The global queues: background work of the views that hands its results back.
    std::shared_ptr<BackgroundExecutor> backgroundPool_;
    Paths paths_;
    std::shared_ptr<InProcessLogStore> inProcessLog_;
    SettingsManager& settings_;
    Logger log_{"com.pelmox.app", "App"};
    std::unique_ptr<QtAlerts> alerts_;
    std::unique_ptr<QtUrlOpener> urls_;
    std::unique_ptr<QtApplicationActivation> activation_;
    // In front or not, as the helper manager and the conflict detector are told.
    std::unique_ptr<ApplicationActivity> activity_;
    std::shared_ptr<LaunchAtLoginManager> launchAtLogin_;
    // The desktop's notification service, or the simulated notifier without one; shared by
    // every service that notifies.
    std::shared_ptr<Notifier> notifier_;
    std::shared_ptr<NotificationResponder> notificationResponder_;
    // Writes the settings a moment after the panel changed them, and again after a failed save;
    // flushed on sleep and quit.
    std::shared_ptr<SettingsWriteBehind> settingsWriter_;
    std::unique_ptr<SettingsFileNotices> settingsNotices_;
    // Shared by the popover's and the dashboard's settings panels; filled as launch goes on.
    std::shared_ptr<SettingsPanelServices> settingsPanel_;

    std::shared_ptr<SimulatedMac> mac_;
    std::unique_ptr<SimulatedMacReaders> readers_;
    std::shared_ptr<SimulatedSystemInfo> systemInfo_;
    std::shared_ptr<SimulatedPowerSources> powerSources_;
    std::unique_ptr<SingleInstance> singleInstance_;
    std::shared_ptr<MacModelService> macModels_;
    std::unique_ptr<SerialQueue> warmUpQueue_;
    EnergyAttribution attribution_;
    std::unique_ptr<PowerViewModel> viewModel_;
    std::shared_ptr<PelmoxDatabase> database_;
    std::shared_ptr<PowerMonitor> powerMonitor_;
    std::shared_ptr<IOKitPowerProvider> realProvider_;
    std::unique_ptr<ChargeLimitServices> chargeLimit_;
    std::shared_ptr<HelperManager> helper_;
    // The simulated service management's registration of the helper, which Login Items changes.
    std::shared_ptr<SimulatedHelperService> helperService_;
    std::unique_ptr<LoginItemsWindow> loginItems_;
    std::shared_ptr<DisplayChangeNotifier> displays_;
    std::shared_ptr<ExternalDisplayProbe> displayProbe_;
    std::unique_ptr<MenuBarVisibility> visibility_;
    std::shared_ptr<BluetoothBatteryService> bluetoothBatteries_;
    std::unique_ptr<StatusBarController> statusBarController_;
    std::unique_ptr<DashboardWindowControl> dashboardWindowController_;
    std::unique_ptr<Reachability> reachability_;
    std::unique_ptr<PollingState> pollingState_;
    std::unique_ptr<SandboxSwitch> sandbox_;
    std::unique_ptr<RuleEngines> ruleEngines_;
    std::shared_ptr<CarbonFootprintService> carbonService_;
    std::unique_ptr<MCPServerSwitch> mcpServer_;
    std::shared_ptr<HabitScoringService> habitService_;
    std::unique_ptr<NavigationRequests> navigation_;
    std::shared_ptr<BatteryControlAutomation> batteryAutomation_;
    std::unique_ptr<DatabaseCorruptionAlert> corruptionAlert_;
    std::shared_ptr<DatabaseMaintenance> maintenance_;
    std::unique_ptr<SerialQueue> sideUtility_;
    std::shared_ptr<ReadingSink> readingSink_;
    std::shared_ptr<SleepWakeCoordinator> sleepWake_;
    std::unique_ptr<WorkspaceSleepNotifier> sleepNotifier_;
    std::unique_ptr<ApplicationServices> appServices_;
    std::shared_ptr<WelcomePopupScheduler> welcomePopup_;
    std::shared_ptr<WelcomePopupController> welcomePopupWindow_;
    std::vector<Subscription> cancellables_;
    bool terminated_ = false;
    // Guards work posted to the main queue against a delegate that is gone.
    std::shared_ptr<AppDelegate*> self_ = std::make_shared<AppDelegate*>(this);
};

}  // namespace pelmox
