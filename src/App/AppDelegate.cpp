/*
 * Starts the application through an ordered list of steps and takes it down again in a fixed order
 * of its own. launch() first runs two checks that can end it early, then a sequence whose gate
 * establishes that this is the only copy and whose later steps fill the members that other steps
 * use. terminate() releases those members so that what writes to the history goes before the
 * database closes. Work for a later turn of the main queue goes through onMain(), which drops it
 * once quitting has begun.
 */
#include "App/Lifecycle/ApplicationActivity.h"
#include "App/AppDelegate.h"

#include <QGuiApplication>

#include <ostream>

#include "App/LaunchSequence.h"
#include "App/Lifecycle/BatteryControlAutomation.h"
#include "App/Lifecycle/DatabaseCorruptionAlert.h"
#include "App/Lifecycle/DatabaseMaintenance.h"
#include "App/Lifecycle/SettingsFileNotices.h"
#include "App/Lifecycle/SleepWakeCoordinator.h"
#include "App/Lifecycle/WelcomePopupScheduler.h"
#include "App/PelmoxApp.h"
#include "App/Lifecycle/NotificationResponder.h"
#include "App/Qt/DBusNotifier.h"
#include "App/Qt/QtAlerts.h"
#include "App/Qt/QtApplicationActivation.h"
#include "App/Qt/QtPasteboard.h"
#include "App/Wiring/WindowControllers.h"
#include "Views/LoginItems/LoginItemsWindow.h"
#include "App/Wiring/AppleSiliconGate.h"
#include "App/Wiring/ApplicationServices.h"
#include "App/Wiring/ChargeLimitServices.h"
#include "App/Wiring/MCPServerSwitch.h"
#include "App/Wiring/MenuBarVisibility.h"
#include "App/Wiring/NavigationRequests.h"
#include "App/Wiring/Reachability.h"
#include "App/Wiring/ReadingSink.h"
#include "App/Wiring/RuleEngines.h"
#include "App/Wiring/SimulatedMacReaders.h"
#include "MenuBar/BatteryIconView.h"
#include "MenuBar/QtStatusItemHost.h"
#include "MenuBar/StatusBarController.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/FileBundleInfo.h"
#include "Platform/Desktop/WorkspaceSleepNotifier.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Hardware/BootToken.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/PowerManagement/DisplayChangeNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedAppLocator.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedSystemPreferences.h"
#include "Platform/Simulated/Desktop/SimulatedUrlOpener.h"
#include "Platform/Simulated/PowerManagement/SimulatedExternalDisplay.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Platform/System/CommandLine.h"
#include "Platform/System/LinuxProcessSource.h"
#include "Platform/Desktop/SingleInstance.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/PowerMonitor.h"
#include "Power/SandboxPowerProvider.h"
#include "Power/SandboxSwitch.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"
#include "Services/ChargeLimit/ChargeLimitController.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Insights/CarbonFootprintService.h"
#include "Services/Insights/HabitGradeHistoryStore.h"
#include "Services/Insights/HabitScoringService.h"
#include "Services/MCP/BatteryControlCommandService.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"
#include "Models/Settings/DevMode.h"
#include "Services/Settings/SettingsManager.h"
#include "Services/Settings/SettingsWriteBehind.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Drawing/QtScreenInfo.h"

namespace pelmox {
namespace {

// On a desktop, the notification service of its session bus; headless, or without one, the
// simulated notifier, whose notifications are log lines.
std::shared_ptr<Notifier> makeNotifier(bool hasDisplay, const Logger& log) {
    // A display alone is not enough: forSessionBus() can come back empty, and then the simulated
    // notifier is used as it is when headless. The result is therefore never null.
    if (hasDisplay) {
        if (auto desktop = DBusNotifier::forSessionBus()) return desktop;
        log.info("no desktop notification service: notifications are log lines");
    }
    return std::make_shared<SimulatedNotifier>();
}

}  // namespace

// Sets up only what needs neither the simulated Mac nor the answer to the single-copy check.
// notifier_ stays null until the gate in launch() fills it, so the steps that pass it on have to
// come after that gate.
AppDelegate::AppDelegate(PelmoxApp& app, std::shared_ptr<MainQueue> mainQueue, Paths paths,
                         std::shared_ptr<InProcessLogStore> inProcessLog)
    : app_(app),
      mainQueue_(std::move(mainQueue)),
      backgroundPool_(std::make_shared<ThreadPoolExecutor>("com.pelmox.global", 2)),
      paths_(std::move(paths)),
      inProcessLog_(std::move(inProcessLog)),
      settings_(SettingsManager::shared()),
      alerts_(std::make_unique<QtAlerts>(app.hasDisplay())),
      urls_(std::make_unique<QtUrlOpener>()),
      activation_(std::make_unique<QtApplicationActivation>()),
      activity_(std::make_unique<ApplicationActivity>(NotificationCenter::shared())) {}

// Running terminate() here gives the members its order of release instead of the reverse order of
// their declaration. After an explicit terminate() the call returns at once.
AppDelegate::~AppDelegate() { terminate(); }

// The two checks ahead of the sequence return directly, so a launch that fails there has no step
// to undo. Past them, the result depends only on what the single-instance gate wrote into copy.
AppDelegate::Launch AppDelegate::launch(std::ostream& terminal) {
    if (!openSimulatedMac()) return Launch::failed;
    if (!passesAppleSiliconGate()) return Launch::refused;
    LaunchSequence sequence(log_);
    auto copy = CopyCheck::onlyCopy;
    // The gate captures copy by reference because it can only answer proceed or stop, while the
    // switch below must tell a second copy from a check that could not be made.
    sequence.addGate("single instance", [this, &copy, &terminal] {
        copy = checkOnlyCopy(terminal);
        if (copy != CopyCheck::onlyCopy) return LaunchSequence::Next::stop;
        // Only the one running copy says where its logs go and asks the desktop for anything.
        terminal << versionLine("Pelmox") << ": logs in " << paths_.logDir().string() << ", settings in "
                 << paths_.defaultsFile().string() << std::endl;
        notifier_ = makeNotifier(app_.hasDisplay(), log_);
        return LaunchSequence::Next::proceed;
    });
    addLaunchSteps(sequence);
    sequence.run();
    switch (copy) {
        case CopyCheck::onlyCopy: return Launch::running;
        case CopyCheck::secondCopy: return Launch::secondCopy;
        case CopyCheck::cannotTell: return Launch::refused;
    }
    // The cases above cover the whole enum, so this return only gives the compiler a value for the
    // path after the switch.
    return Launch::running;
}

// The order carries dependencies that the steps do not check for themselves. The charge gate step
// makes chargeLimit_, which the conflict detector, helper manager, inferrer and calibration steps
// dereference, and the calibration step copies helper_ into its closures. Before moving a step,
// look at which members it reads and which step fills them.
void AppDelegate::addLaunchSteps(LaunchSequence& launch) {
    launch.add("settings saving", [this] { keepSettingsSaved(); });
    launch.add("Mac model warm-up", [this] { warmUpMacModel(); });
    launch.add("menu bar and Dock visibility", [this] {
        // On the next turn: the switch that asks may sit in the popover that goes with the item.
        visibility_ = std::make_unique<MenuBarVisibility>(settings_, *activation_, [this](bool shown) {
            // onMain() only returns a function; the trailing call is what posts it.
            onMain([shown](AppDelegate& delegate) { delegate.setStatusItemShown(shown); })();
        });
        visibility_->applyStoredSettings();
    });
    launch.add("view model", [this] { makeViewModel(); });
    launch.add("history database and power monitor", [this] { openHistoryAndPowerMonitor(); });
    launch.add("charge gate reader", [this] { makeChargeGateReader(); });
    launch.add("conflict detector", [this] { makeConflictDetector(); });
    launch.add("helper manager", [this] { startHelperManager(); });
    launch.add("force discharge follows the helper", [this] { followForceDischarge(); });
    launch.add("charge limit inferrer", [this] { makeChargeLimitInferrer(); });
    launch.add("status item", [this] { makeStatusBarIfShown(); });
    launch.add("calibration detector", [this] { makeCalibrationDetector(); });
    launch.add("dashboard window controller", [this] { makeDashboardController(); });
    // visibility_ was made in the menu bar and Dock step. Following the settings starts only here,
    // after the steps for the status item and the dashboard controller.
    launch.add("visibility follows the settings", [this] { visibility_->followSettings(); });
    launch.add("sandbox and developer mode", [this] { makeSandboxSwitch(); });
    launch.add("calendar service", [this] { makeCalendarService(); });
    launch.add("carbon footprint service", [this] { makeCarbonService(); });
    launch.add("MCP server", [this] { startMCPServer(); });
    launch.add("habit grade service", [this] { makeHabitService(); });
    launch.add("low-power rules reach the helper", [this] { connectLowPowerRules(); });
    // Needs ruleEngines_ from the calendar step and batteryAutomation_ from the calibration step,
    // and dereferences both without a check.
    launch.add("top-off rules", [this] { startTopOffRules(); });
    launch.add("navigation requests", [this] { followNavigationRequests(); });
    launch.add("notification delegate", [this] { answerNotifications(); });
    launch.add("helper auto-enable", [this] { scheduleHelperAutoEnable(); });
    launch.add("history pruning and maintenance timer", [this] { pruneHistory(); });
    launch.add("database corruption alert", [this] { followDatabaseCorruption(); });
    launch.add("reading sink", [this] { makeReadingSink(); });
    launch.add("sleep, wake and focus observers", [this] { observeSleepWakeAndFocus(); });
    // Comes after the reading sink and the sleep, wake and focus steps, so that these have run
    // before the monitor starts.
    launch.add("power monitor start and polling state", [this] { startPowerMonitor(); });
    launch.add("history preload", [this] { viewModel_->preloadHistoricalData(); });
    launch.add("launch at login", [this] { registerLoginItem(); });
    launch.add("onboarding marked complete", [this] { markOnboardingComplete(); });
    launch.add("dashboard at launch", [this] { openDashboardIfAsked(); });
    launch.add("within a person's reach", [this] { keepWithinReach(); });
    launch.add("software update bootstrap", [this] { bootstrapUpdates(); });
    launch.add("welcome popup", [this] { maybeShowWelcomePopup(); });
}

// Uses the simulated Mac's clock and the notifier, so it can run only behind the single-instance
// gate. The writer made here is the one that terminate() flushes.
void AppDelegate::keepSettingsSaved() {
    settingsWriter_ = std::make_shared<SettingsWriteBehind>(settings_, mac_->clock(), mainQueue_);
    settingsNotices_ = std::make_unique<SettingsFileNotices>(settings_, notifier_, UserDefaults::standard().loadNotice(),
                                                             UserDefaults::standard().file());
}

// Takes the program down in stages: posted work is cut off, settings are flushed, the parts that
// use the helper and the monitor go, and the history closes last. Each reset leaves a null member,
// so code that can still run during quitting must not expect these members to be there.
void AppDelegate::terminate() {
    // The destructor calls this again after an explicit quit, and the second pass must not touch
    // members that are already null.
    if (terminated_) return;
    terminated_ = true;
    // Goes first: work waiting on the main queue holds only a weak reference to self_, so from
    // here on it finds nothing and does not reach members that are being released.
    self_.reset();
    singleInstance_.reset();
    // A failed save is logged and does not stop the quit. The writer is null when the launch ended
    // before the settings step.
    if (settingsWriter_ && !settingsWriter_->flush()) {
        log_.error("Quitting with settings that could not be saved: {}", settings_.saveProblem());
    }
    settingsNotices_.reset();
    // A launch turned down by the early checks has no monitor and ends here. The lines below rely
    // on this: they use viewModel_ unchecked, and its step comes before the one for the monitor.
    if (!powerMonitor_) return;
    log_.notice("Pelmox stopping");
    sleepNotifier_.reset();
    if (sleepWake_) sleepWake_->applicationWillTerminate();
    sleepWake_.reset();
    welcomePopup_.reset();
    welcomePopupWindow_.reset();
    // The notifier is shared with other services and may outlive the responder, so its delegate is
    // emptied before the responder goes.
    if (notifier_) notifier_->setDelegate({});
    notificationResponder_.reset();
    // The automation's recovery closures hold their own references to the helper manager, so it is
    // released before helper_ is.
    batteryAutomation_.reset();
    maintenance_.reset();
    readingSink_.reset();
    sideUtility_.reset();
    navigation_.reset();
    reachability_.reset();
    statusBarController_.reset();
    mcpServer_.reset();
    appServices_.reset();
    if (inProcessLog_) inProcessLog_->uninstall();
    loginItems_.reset();
    // Takes back the manager that startHelperManager() registered, before the delegate gives up
    // its own reference.
    HelperManager::setShared(nullptr);
    helper_.reset();
    displays_.reset();
    sandbox_.reset();
    powerMonitor_->stop();
    ruleEngines_.reset();
    chargeLimit_.reset();
    // Done after stop() and while database_ is still there; the monitor itself is released only
    // afterwards.
    powerMonitor_->storeOpenSession();
    powerMonitor_.reset();
    // The last minute of process and agent energy, while the store is still open.
    attribution_.stopAndFlush();
    // The view model is told to let go of the database before database_ is reset below.
    viewModel_->setDatabase(nullptr);
    // The force-discharge subscription holds its own reference to the power monitor, so resetting
    // powerMonitor_ did not give up the last one. Clearing the subscriptions does that before the
    // database closes.
    cancellables_.clear();
    // Closing waits for the writes queued before it.
    database_.reset();
}

// Returns a function that can be called many times: each call copies work into a new post. It
// captures the queue and a weak reference instead of this, so a service may keep it longer than
// the delegate lives.
std::function<void()> AppDelegate::onMain(std::function<void(AppDelegate&)> work) const {
    return [mainQueue = mainQueue_, weak = std::weak_ptr(self_), work = std::move(work)] {
        mainQueue->post([weak, work] {
            // self_ points to a pointer to the delegate, hence the two dereferences. Testing it
            // here, on the main queue, also drops work that was posted before terminate() began.
            if (const auto delegate = weak.lock()) work(**delegate);
        });
    };
}

}  // namespace pelmox
