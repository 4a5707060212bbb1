/*
 * Builds the path of a reading: the power monitor polls a provider, and its update handler logs
 * each state, passes it to the charge limit and delivers it to the reading sink, which has the
 * view model, the history, the rules and the insight services at hand. The steps depend on members
 * set by earlier ones: the view model comes before the history, the history before the carbon and
 * habit services, and those before the sink that copies their pointers. The monitor is started
 * last, when its handler is in place, and updatePollingState then fits the polling to what is on
 * screen.
 */
#include "App/Lifecycle/ApplicationActivity.h"
#include "App/AppDelegate.h"

#include <QGuiApplication>

#include "App/LaunchSequence.h"
#include "App/Lifecycle/BatteryControlAutomation.h"
#include "App/Lifecycle/DatabaseCorruptionAlert.h"
#include "App/Lifecycle/DatabaseMaintenance.h"
#include "App/Lifecycle/SleepWakeCoordinator.h"
#include "App/Lifecycle/WelcomePopupScheduler.h"
#include "App/PelmoxApp.h"
#include "App/Qt/QtAlerts.h"
#include "App/Qt/QtApplicationActivation.h"
#include "App/Qt/QtPasteboard.h"
#include "App/Wiring/WindowControllers.h"
#include "App/Wiring/AppleSiliconGate.h"
#include "App/Wiring/ApplicationServices.h"
#include "App/Wiring/ChargeLimitServices.h"
#include "App/Wiring/MCPServerSwitch.h"
#include "App/Wiring/MenuBarVisibility.h"
#include "App/Wiring/NavigationRequests.h"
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
#include "Platform/System/LinuxProcessSource.h"
#include "Platform/Desktop/SingleInstance.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/PowerMonitor.h"
#include "Power/SandboxPowerProvider.h"
#include "Power/SandboxSwitch.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"
#include "Services/ChargeLimit/ChargeLimitController.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/History/HistoryMaintenance.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SessionStore.h"
#include "Services/Insights/CarbonFootprintService.h"
#include "Services/Insights/HabitGradeHistoryStore.h"
#include "Services/Insights/HabitScoringService.h"
#include "Services/MCP/BatteryControlCommandService.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"
#include "Models/Settings/DevMode.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Drawing/QtScreenInfo.h"

// Launch steps of the readings: the view model, the history, the power monitor and where each
// reading goes, the sandbox, and the services computed from the history.
namespace pelmox {
namespace {

// The battery serial is wrapped as a private value, so the log can treat it apart from the plain
// figures; a battery without a serial is logged as empty text.
void logState(const Logger& log, const PowerState& state) {
    log.debug("power state: {} W, {} %, {}, {}", state.smoothedWattage, state.batteryPercentage,
              std::string(caseName(state.phase)), Logger::privateValue(state.batterySerial.value_or("")));
}

void logDisplay(const Logger& log, const DisplayState& display) {
    log.debug("display state: {}, {}, {}", display.wattageText, display.batteryPercent, display.phaseLabel);
}

}  // namespace

// Needs mainQueue_, systemInfo_ and an open simulated Mac, and must run before the history step,
// which hands the database to viewModel_.
void AppDelegate::makeViewModel() {
    // The battery health the system reports; the view model reads its mirror for the health text
    // and the cards show its figure. Its first query is queued now.
    MacOSBatteryHealthProvider::configureShared(systemInfo_, mainQueue_, mac_->clock());
    // Called for its effect, the result is not used. The configuration above has to come first,
    // because the shared provider works with the system info, queue and clock given there.
    MacOSBatteryHealthProvider::shared();
    // Created before the environment below, which takes its sampler, process and agent parts. The
    // same attribution is started much later, by the polling state's startEnergyTrackers effect.
    attribution_ = EnergyAttribution::create(std::make_shared<LinuxProcessSource>(), std::make_shared<FileBundleInfo>());
    PowerViewModel::Environment environment;
    environment.mainQueue = mainQueue_;
    environment.cpuPackagePower = attribution_.sampler;
    environment.processEnergy = attribution_.processes;
    environment.agentEnergy = attribution_.agents;
    viewModel_ = std::make_unique<PowerViewModel>(settings_, std::move(environment));
    // The lambda uses this, so the subscription is kept in a member and not left to outlive the
    // delegate.
    cancellables_.push_back(
        viewModel_->displayState.subscribe([this](const DisplayState& display) { logDisplay(log_, display); }));
}

// Needs readers_ and viewModel_. The monitor, the view model and the shared accessor all get the
// same database object, so they see one history.
void AppDelegate::openHistoryAndPowerMonitor() {
    // Remembered apart from the monitor, so that the sandbox switch has the real provider to go
    // back to.
    realProvider_ = readers_->provider;
    database_ = std::make_shared<PelmoxDatabase>(paths_);

    // A copy: the queue and defaults set below change only what the monitor gets, not the readers'
    // own environment.
    PowerMonitor::Environment environment = readers_->environment;
    environment.mainQueue = mainQueue_;
    environment.defaults = &UserDefaults::standard();
    powerMonitor_ = PowerMonitor::create(realProvider_, readers_->fallback, database_, std::move(environment));
    viewModel_->setDatabase(database_);
    PelmoxDatabase::setShared(database_);
}

// Runs after the monitor exists and after macModels_ was made, since whether the Mac has a battery
// shapes the sandbox provider.
void AppDelegate::makeSandboxSwitch() {
    // The sandbox stands in for the battery only while developer mode has it switched on.
    auto sandboxProvider =
        std::make_shared<SandboxPowerProvider>(SandboxConfig::shared(), macModels_->hasBattery(), mac_->clock());
    // realProvider_ is the very object the monitor was created with, so leaving the sandbox brings
    // back the same source of readings.
    sandbox_ = std::make_unique<SandboxSwitch>(SandboxConfig::shared(), powerMonitor_, std::move(sandboxProvider),
                                               realProvider_);
    sandbox_->followDeveloperMode(DevMode::shared().isEnabled);
}

// Needs database_. Must run before makeReadingSink, which copies the pointer into a callback; a
// service made later would not be seen there.
void AppDelegate::makeCarbonService() { carbonService_ = std::make_shared<CarbonFootprintService>(database_); }

// The same order holds here: after the history is open, before the reading sink copies the
// pointer.
void AppDelegate::makeHabitService() { habitService_ = std::make_shared<HabitScoringService>(database_); }

void AppDelegate::pruneHistory() {
    DatabaseMaintenance::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    // Read from the settings at each call rather than once, so a changed retention period counts
    // from the next pruning on.
    environment.retentionDays = [this] { return settings_.settings.get().dataRetentionDays; };
    // Holds the database itself and not the delegate, so a pruning under way keeps the history
    // alive.
    environment.prune = [database = database_](int retentionDays, int capacityRetentionDays) {
        database->maintenance().pruneOldData(retentionDays, capacityRetentionDays);
    };
    maintenance_ = std::make_shared<DatabaseMaintenance>(std::move(environment));
    maintenance_->startAtLaunch();
}

// Needs an open database_, because problems met while opening are read from its flags. Unreadable
// file and unwritable folder are checked separately, so a launch can report both.
void AppDelegate::followDatabaseCorruption() {
    corruptionAlert_ = std::make_unique<DatabaseCorruptionAlert>(*alerts_, *urls_, paths_.userDataDir());
    const auto showAlert = onMain([](AppDelegate& delegate) { delegate.corruptionAlert_->show(); });
    // Observing comes before the flag is looked at below. The other way round, a signal raised
    // between the two would be lost; in this order it may at worst ask for the alert twice.
    cancellables_.push_back(NotificationCenter::shared().addObserver(
        pelmoxDatabaseCorruption, [showAlert](const Notification&) { showAlert(); }));
    // The store may have found its file unreadable while it opened, before anyone listened, or
    // found no folder it could write.
    if (database_->corruptionSignaled()) showAlert();
    if (database_->folderUnwritable()) {
        // A link is looked at only when the folder cannot be written: unwritable and a link gives
        // linkedFolder, unwritable and no link gives unwritableFolder, and a writable folder gives
        // no alert even if it is a link.
        const auto problem = database_->folderIsLink() ? DatabaseCorruptionAlert::Problem::linkedFolder
                                                       : DatabaseCorruptionAlert::Problem::unwritableFolder;
        // onMain returns a callable; the trailing parentheses run it right away.
        onMain([problem](AppDelegate& delegate) { delegate.corruptionAlert_->show(problem); })();
    }
}

// Needs the monitor, history, view model, rule engines, and the carbon and habit services. The
// sink gets callbacks instead of these objects, so it can read from them without knowing how they
// are wired.
void AppDelegate::makeReadingSink() {
    sideUtility_ = std::make_unique<SerialQueue>("com.pelmox.app.side.utility");
    const auto monitor = powerMonitor_;
    ReadingSink::Sources sources;
    sources.usbDevices = [monitor] {
        // The monitor may have no such service; the list is then empty. The pointer is asked for
        // anew on each call and not kept.
        auto* service = monitor->usbDeviceService();
        return service ? service->fetch() : std::vector<USBDevice>{};
    };
    sources.wirelessDevices = [monitor] {
        auto* service = monitor->wirelessHIDService();
        return service ? service->fetch() : std::vector<WirelessDevice>{};
    };
    sources.recentSessions = [database = database_](int limit) { return database->sessions().queryRecentSessions(limit); };
    sources.calendarPrediction = [calendar = ruleEngines_->calendar()](
                                     double pct, double rate) -> std::optional<CalendarPrediction> {
        const auto prediction = calendar->predictBatteryAtNextEvent(pct, rate);
        // No prediction for the next event is passed on as no value, not as a prediction of 0 %.
        if (!prediction) return std::nullopt;
        return CalendarPrediction{prediction->eventName, prediction->eventTime, prediction->predictedPct};
    };
    sources.carbonGrams = [carbon = carbonService_](CarbonRegion region, WallTime now) {
        return carbon->todayCO2Grams(region, now);
    };
    sources.habitScore = [habit = habitService_] { return habit->calculateScore(); };
    sources.recordHabitGrade = [](const HabitGradeSnapshot& snapshot) {
        return HabitGradeHistoryStore::shared().record(snapshot);
    };
    ReadingSink::Environment environment;
    // The view model and the settings are lent as plain pointers, so both have to outlive the sink
    // and the work it has queued.
    environment.viewModel = viewModel_.get();
    environment.settings = &settings_;
    environment.sandbox = SandboxConfig::shared();
    environment.mainQueue = mainQueue_;
    // Devices and sessions are read together on the history's queue, so no thread of their own
    // waits idle beside it.
    environment.sideReads = [database = database_](std::function<void()> work) { database->async(std::move(work)); };
    // A copy of sideReads, so this work also runs on the history's queue and a long job there
    // delays the other reads.
    environment.userInitiated = environment.sideReads;
    // The queue is lent, not owned: sideUtility_ has to stay alive as long as the sink may hand it
    // work.
    environment.utility = [queue = sideUtility_.get()](std::function<void()> work) { queue->async(std::move(work)); };
    environment.componentCardVisible = [monitor] { return monitor->componentCardVisible(); };
    environment.pollQueue = [monitor](std::function<void()> work) { monitor->pollQueue().async(std::move(work)); };
    environment.evaluateRules = [lowPower = ruleEngines_->lowPower()](const PowerState& state) {
        lowPower->evaluate(state);
    };
    // The stored grades are loaded here, during launch, from the same shared store that
    // recordHabitGrade writes to, so the sink starts from the grades of earlier runs.
    readingSink_ = ReadingSink::create(std::move(sources), std::move(environment),
                                       HabitGradeHistoryStore::shared().loadAll());
    readingSink_->followSettings();
    // The sink's callbacks own the monitor, so the monitor's handler holds the sink weakly; a
    // strong reference would close a circle and neither would be freed. With the sink gone, a
    // state is still logged and sent to the charge limit. chargeLimit_ is used unchecked, so it
    // must exist before the first reading.
    powerMonitor_->setOnStateUpdate(
        [this, weak = std::weak_ptr(readingSink_)](const PowerState& state, const PowerMonitor::HistorySnapshot& snapshot) {
            logState(log_, state);
            chargeLimit_->states.emit(state);
            if (const auto sink = weak.lock()) sink->deliver(state, snapshot);
        });
}

// Runs after makeReadingSink, so the first reading already finds its handler. The effects are how
// the polling state acts on the monitor and the energy trackers without holding either.
void AppDelegate::startPowerMonitor() {
    PollingState::Effects effects;
    const auto monitor = powerMonitor_;
    effects.setPopoverOpen = [monitor](bool open) { monitor->setPopoverOpen(open); };
    effects.setComponentCardVisible = [monitor](bool visible) { monitor->setComponentCardVisible(visible); };
    effects.setPollingInterval = [monitor](double seconds) { monitor->setPollingInterval(seconds); };
    effects.pollSoon = [monitor] { monitor->pollSoon(); };
    effects.startEnergyTrackers = [this] {
        // The sampling interval is taken when the trackers start, not when this effect is set up.
        attribution_.start(settings_.settings.get().processEnergySamplingInterval, database_);
    };
    pollingState_ = std::make_unique<PollingState>(*viewModel_, settings_, std::move(effects));
    // start() first: it queues the history seeding ahead of the tick a new interval brings.
    powerMonitor_->start();
    // The idle interval is the starting point; the update below can replace it through the
    // setPollingInterval effect when something is on screen.
    powerMonitor_->setPollingInterval(settings_.settings.get().idlePollingInterval);
    updatePollingState();
    log_.notice("Pelmox started; settings {}, data {}, logs {}, simulated Mac {}", UserDefaults::standard().file(),
                paths_.userDataDir(), paths_.logDir(), paths_.simulatedMacDir);
    log_.info("Menu bar mode {}", std::string(rawValue(settings_.settings.get().effectiveMenuBarMode())));
}

// Also called by the sleep and wake coordinator. Before pollingState_ exists it does nothing, so
// an early call is harmless; after that, activity_ and dashboardWindowController_ must be there,
// while the status bar controller may be missing and counts as a closed popover.
void AppDelegate::updatePollingState() {
    if (!pollingState_) return;
    PollingState::Presence presence;
    presence.popoverShown = statusBarController_ && statusBarController_->popoverController().isShown();
    activity_->setPopoverShown(presence.popoverShown);
    presence.dashboardOnScreen = dashboardWindowController_->isWindowOnScreen();
    presence.applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The three facts go over together. With the popover closed, the dashboard on screen and
    // another application in front, they are false, true and false.
    pollingState_->update(presence);
}

}  // namespace pelmox
