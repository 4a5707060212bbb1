#include "App/AppDelegate.h"

#include <QGuiApplication>

#include "App/AppleSiliconGate.h"
#include "App/ApplicationServices.h"
#include "App/BatteryControlAutomation.h"
#include "App/ChargeLimitServices.h"
#include "App/DatabaseCorruptionAlert.h"
#include "App/DatabaseMaintenance.h"
#include "App/LaunchSequence.h"
#include "App/MCPServerSwitch.h"
#include "App/MenuBarVisibility.h"
#include "App/NavigationRequests.h"
#include "App/PelmoxApp.h"
#include "App/QtAlerts.h"
#include "App/QtApplicationActivation.h"
#include "App/QtPasteboard.h"
#include "App/ReadingSink.h"
#include "App/RuleEngines.h"
#include "App/SimulatedMacReaders.h"
#include "App/SleepWakeCoordinator.h"
#include "App/WelcomePopupScheduler.h"
#include "App/WindowControllers.h"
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
#include "Platform/Logging/InProcessLogStore.h"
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
#include "Platform/System/SingleInstance.h"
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
#include "Services/Settings/DevMode.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Drawing/QtScreenInfo.h"

namespace pelmox {
namespace {

void logState(const Logger& log, const PowerState& state) {
    log.debug("power state: {} W, {} %, {}, {}", state.smoothedWattage, state.batteryPercentage,
              std::string(caseName(state.phase)), Logger::privateValue(state.batterySerial.value_or("")));
}

void logDisplay(const Logger& log, const DisplayState& display) {
    log.debug("display state: {}, {}, {}", display.wattageText, display.batteryPercent, display.phaseLabel);
}

// Runs `work` on the main queue while the delegate exists.
std::function<void()> onMain(const std::shared_ptr<MainQueue>& mainQueue, const std::shared_ptr<AppDelegate*>& self,
                             std::function<void(AppDelegate&)> work) {
    return [mainQueue, weak = std::weak_ptr(self), work = std::move(work)] {
        mainQueue->post([weak, work] {
            if (const auto delegate = weak.lock()) work(**delegate);
        });
    };
}

}  // namespace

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
      activation_(std::make_unique<QtApplicationActivation>()) {}

AppDelegate::~AppDelegate() { terminate(); }

AppDelegate::Launch AppDelegate::launch() {
    if (!openSimulatedMac()) return Launch::failed;
    if (!passesAppleSiliconGate()) return Launch::refused;
    LaunchSequence sequence(log_);
    bool secondCopy = false;
    sequence.addGate("single instance", [this, &secondCopy] {
        secondCopy = !isOnlyCopy();
        return secondCopy ? LaunchSequence::Next::stop : LaunchSequence::Next::proceed;
    });
    addLaunchSteps(sequence);
    sequence.run();
    return secondCopy ? Launch::secondCopy : Launch::running;
}

bool AppDelegate::openSimulatedMac() {
    try {
        SimulatedMac::Options macOptions;
        macOptions.controllerDirectory = paths_.simulatedSmcDir;
        // Asleep while idle instead of looking at the folder every second.
        macOptions.watchMode = SimulatedWatchMode::onEvents;
        mac_ = SimulatedMac::open(paths_.simulatedMacDir, Clock::system(), macOptions);
    } catch (const std::exception& error) {
        log_.fault("Pelmox cannot start: {}", error.what());
        return false;
    }
    readers_ = std::make_unique<SimulatedMacReaders>(SimulatedMacReaders::open(mac_, mac_->clock()));
    bluetoothBatteries_ = std::make_shared<BluetoothBatteryService>(readers_->registry, mac_->clock());
    systemInfo_ = readers_->systemInfo;
    powerSources_ = readers_->powerSources;
    return true;
}

bool AppDelegate::passesAppleSiliconGate() {
    log_.debug("launch step: Apple silicon gate");
    if (AppleSiliconGate::isAppleSilicon(*systemInfo_)) return true;
    log_.fault("Pelmox requires an Apple Silicon Mac");
    AppleSiliconGate::refuse(*alerts_, *urls_, [] { QCoreApplication::quit(); });
    return false;
}

bool AppDelegate::isOnlyCopy() {
    const auto folder = paths_.runtimeDir / "Pelmox";
    auto claim = SingleInstance::claim(folder, [raise = onMain(mainQueue_, self_, [](AppDelegate& delegate) {
                                                    delegate.comeToFront();
                                                })] { raise(); });
    if (claim.instance) {
        singleInstance_ = std::move(claim.instance);
        return true;
    }
    if (!claim.anotherIsRunning) {
        log_.error("cannot tell whether another copy of Pelmox runs: {}", claim.problem);
        return true;
    }
    std::string problem;
    if (SingleInstance::askRunningCopyToRaise(folder, SingleInstance::clientTimeout, &problem)) {
        log_.notice("Pelmox already runs; it was asked to come to the front");
    } else {
        log_.error("Pelmox already runs and could not be asked to come to the front: {}", problem);
    }
    return false;
}

// The reopen of the application: the dashboard comes to the front, or is built.
void AppDelegate::comeToFront() {
    log_.info("another copy asked this one to come to the front");
    activation_->activate();
    desktopWindowController_->showWindow();
}

void AppDelegate::addLaunchSteps(LaunchSequence& launch) {
    launch.add("Mac model warm-up", [this] { warmUpMacModel(); });
    launch.add("menu bar and Dock visibility", [this] {
        visibility_ = std::make_unique<MenuBarVisibility>(settings_, *activation_,
                                                          [this](bool shown) { setStatusItemShown(shown); });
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
    launch.add("visibility follows the settings", [this] { visibility_->followSettings(); });
    launch.add("sandbox and developer mode", [this] { makeSandboxSwitch(); });
    launch.add("calendar service", [this] { makeCalendarService(); });
    launch.add("carbon footprint service", [this] { makeCarbonService(); });
    launch.add("MCP server", [this] { startMCPServer(); });
    launch.add("habit grade service", [this] { makeHabitService(); });
    launch.add("low-power rules reach the helper", [this] { connectLowPowerRules(); });
    launch.add("top-off rules", [this] { startTopOffRules(); });
    launch.add("navigation requests", [this] { followNavigationRequests(); });
    launch.add("helper auto-enable", [this] { scheduleHelperAutoEnable(); });
    launch.add("history pruning and maintenance timer", [this] { pruneHistory(); });
    launch.add("database corruption alert", [this] { followDatabaseCorruption(); });
    launch.add("reading sink", [this] { makeReadingSink(); });
    launch.add("sleep, wake and focus observers", [this] { observeSleepWakeAndFocus(); });
    launch.add("power monitor start and polling state", [this] { startPowerMonitor(); });
    launch.add("history preload", [this] { viewModel_->preloadHistoricalData(); });
    launch.add("launch at login", [this] { registerLoginItem(); });
    launch.add("onboarding marked complete", [this] { markOnboardingComplete(); });
    launch.add("dashboard at launch", [this] { openDashboardIfAsked(); });
    launch.add("software update bootstrap", [this] { bootstrapUpdates(); });
    launch.add("welcome popup", [this] { maybeShowWelcomePopup(); });
}

void AppDelegate::warmUpMacModel() {
    macModels_ = std::make_shared<MacModelService>(systemInfo_, powerSources_);
    // The detection may run the system profiler; launch does not wait for it.
    warmUpQueue_ = std::make_unique<SerialQueue>("com.pelmox.app.macModel");
    warmUpQueue_->async([models = macModels_] { models->current(); });
}

void AppDelegate::makeViewModel() {
    attribution_ = EnergyAttribution::create(std::make_shared<LinuxProcessSource>(), std::make_shared<FileBundleInfo>());
    PowerViewModel::Environment environment;
    environment.mainQueue = mainQueue_;
    environment.cpuPackagePower = attribution_.sampler;
    environment.processEnergy = attribution_.processes;
    environment.agentEnergy = attribution_.agents;
    viewModel_ = std::make_unique<PowerViewModel>(settings_, std::move(environment));
    cancellables_.push_back(
        viewModel_->displayState.subscribe([this](const DisplayState& display) { logDisplay(log_, display); }));
}

void AppDelegate::openHistoryAndPowerMonitor() {
    realProvider_ = readers_->provider;
    database_ = std::make_shared<PelmoxDatabase>(paths_);

    PowerMonitor::Environment environment = readers_->environment;
    environment.mainQueue = mainQueue_;
    environment.defaults = &UserDefaults::standard();
    powerMonitor_ = PowerMonitor::create(realProvider_, readers_->fallback, database_, std::move(environment));
    viewModel_->setDatabase(database_);
    PelmoxDatabase::setShared(database_);
}

void AppDelegate::makeChargeGateReader() {
    chargeLimit_ = std::make_unique<ChargeLimitServices>(mac_, mainQueue_);
    chargeLimit_->makeGateReader();
}

void AppDelegate::makeConflictDetector() { chargeLimit_->makeConflictDetector(); }

void AppDelegate::startHelperManager() {
    const auto clock = mac_->clock();
    auto& notifications = NotificationCenter::shared();
    HelperManagerInputs inputs;
    inputs.batteryControlAvailable = [models = macModels_, system = systemInfo_] {
        return currentBatteryControlAvailability(*models, *system) == BatteryControlAvailability::available;
    };
    inputs.macOSChargeLimit = [preferences = std::make_shared<SimulatedSystemPreferences>(mac_)] {
        return ChargeLimitConflictDetector::currentMacOSChargeLimit(*preferences);
    };
    inputs.applications = std::make_shared<SimulatedAppLocator>(mac_);
    inputs.openLoginItemsSettings = [urls = std::make_shared<SimulatedUrlOpener>(mac_)] {
        urls->open(HelperManager::loginItemsSettingsURL);
    };
    inputs.displays = std::make_shared<SimulatedExternalDisplay>(mac_);
    displayProbe_ = inputs.displays;
    helper_ = makeHelperManager(SimulatedHelperPlatform::make(SimulatedHelperService::configFor(paths_)), inputs,
                                mainQueue_, clock, settings_, notifications);
    helper_->configure([detector = std::weak_ptr(chargeLimit_->conflicts)]() -> std::optional<ConflictReport> {
        if (auto current = detector.lock()) return current->report();
        return std::nullopt;
    });
    HelperManager::setShared(helper_);
    displays_ = DisplayChangeNotifier::start(inputs.displays, clock, mainQueue_, notifications,
                                             HelperManager::applicationDidChangeScreenParameters);
    log_.info("Helper {}, daemon {}", describe(helper_->status.get()), describe(helper_->rawDaemonStatus.get()));
}

void AppDelegate::followForceDischarge() {
    auto last = std::make_shared<std::optional<bool>>();
    cancellables_.push_back(helper_->helperState.subscribeAndReceive(
        [monitor = powerMonitor_, last](const std::optional<HelperState>& state) {
            const bool active = state && state->forceDischargeActive;
            if (*last == active) return;
            *last = active;
            monitor->setForceDischargeActive(active);
        }));
}

void AppDelegate::makeChargeLimitInferrer() { chargeLimit_->makeInferrer(powerSources_); }

void AppDelegate::makeStatusBarIfShown() {
    if (settings_.settings.get().showInMenuBar) statusBarController_ = makeStatusBarController();
}

void AppDelegate::makeCalibrationDetector() {
    chargeLimit_->makeCalibrationDetector(settings_);
    chargeLimit_->logChanges();
    BatteryControlAutomation::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    environment.notifier = std::make_shared<SimulatedNotifier>();
    environment.settings = &settings_;
    environment.helper = helper_;
    environment.recovery.status = [helper = helper_] { return helper->status.get(); };
    environment.recovery.enableAutomatically = [helper = helper_] { return helper->enable(false); };
    environment.recovery.resetHelper = [helper = helper_] { return helper->resetHelper(); };
    environment.recovery.openLoginItemsSettings = [urls = std::make_shared<SimulatedUrlOpener>(mac_)] {
        urls->open(HelperManager::loginItemsSettingsURL);
    };
    environment.sandboxEnabled = [] { return SandboxConfig::shared()->values().enabled; };
    batteryAutomation_ = std::make_shared<BatteryControlAutomation>(std::move(environment));
    batteryAutomation_->followCalibration(chargeLimit_->calibration->calibrationFires);
}

void AppDelegate::makeDashboardController() {
    desktopWindowController_ = std::make_unique<UnavailableDashboardWindow>();
    desktopWindowController_->onVisibilityChanged = [this](bool) { updatePollingState(); };
}

void AppDelegate::makeSandboxSwitch() {
    // The sandbox stands in for the battery only while developer mode has it switched on.
    auto sandboxProvider =
        std::make_shared<SandboxPowerProvider>(SandboxConfig::shared(), macModels_->hasBattery(), mac_->clock());
    sandbox_ = std::make_unique<SandboxSwitch>(SandboxConfig::shared(), powerMonitor_, std::move(sandboxProvider),
                                               realProvider_);
    sandbox_->followDeveloperMode(DevMode::shared().isEnabled);
}

void AppDelegate::makeCalendarService() {
    ruleEngines_ = std::make_unique<RuleEngines>(mac_, mainQueue_, settings_, UserDefaults::standard());
}

void AppDelegate::makeCarbonService() { carbonService_ = std::make_shared<CarbonFootprintService>(database_); }

void AppDelegate::startMCPServer() {
    // The battery tools go through the helper manager; the automation tools report the rule
    // engines' calendar and location permissions.
    BatteryControlCommandService::Environment battery;
    battery.mainQueue = mainQueue_;
    battery.clock = mac_->clock();
    battery.settings = &settings_;
    battery.helper = helper_;
    battery.availability = [models = macModels_, system = systemInfo_] {
        return currentBatteryControlAvailability(*models, *system);
    };
    battery.lowPowerRules = ruleEngines_->lowPower();
    battery.lid = std::make_shared<SimulatedMachineLidState>(mac_);
    battery.displays = displayProbe_;
    battery.calendar = ruleEngines_->calendar()->store();
    battery.location = ruleEngines_->location();

    MCPServerSwitch::Environment environment;
    environment.mainQueue = mainQueue_;
    environment.paths = paths_;
    environment.commands = BatteryControlCommandService::create(*viewModel_, std::move(battery));
    mcpServer_ = std::make_unique<MCPServerSwitch>(*viewModel_, carbonService_, settings_, environment);
    mcpServer_->apply();
}

void AppDelegate::makeHabitService() { habitService_ = std::make_shared<HabitScoringService>(database_); }

void AppDelegate::connectLowPowerRules() { ruleEngines_->lowPower()->setHelper(helper_); }

void AppDelegate::startTopOffRules() {
    ruleEngines_->startTopOff();
    batteryAutomation_->followTopOffs(ruleEngines_->topOff()->topOffFires);
}

void AppDelegate::followNavigationRequests() {
    NavigationRequests::Windows windows;
    windows.dashboard = desktopWindowController_.get();
    windows.popoverShown = [this] {
        return statusBarController_ && statusBarController_->popoverController().isShown();
    };
    windows.closePopover = [this] {
        if (statusBarController_) statusBarController_->popoverController().close();
    };
    windows.makeOnboarding = [] { return std::make_unique<UnavailableOnboardingWindow>(); };
    windows.makeMCPSetupWizard = [] { return std::make_unique<UnavailableMCPSetupWizard>(); };
    windows.activation = activation_.get();
    navigation_ = std::make_unique<NavigationRequests>(NotificationCenter::shared(), mainQueue_, std::move(windows));
}

// Brings the helper back when battery control was on; only once the person went through the
// onboarding, and only on a Mac where battery control works.
void AppDelegate::scheduleHelperAutoEnable() {
    const PelmoxSettings current = settings_.settings.get();
    const bool available =
        currentBatteryControlAvailability(*macModels_, *systemInfo_) == BatteryControlAvailability::available;
    if (current.batteryControlEnabled && current.hasCompletedOnboarding && available) {
        batteryAutomation_->scheduleAutoEnableWhenReady();
    }
}

void AppDelegate::pruneHistory() {
    DatabaseMaintenance::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    environment.retentionDays = [this] { return settings_.settings.get().dataRetentionDays; };
    environment.prune = [database = database_](int retentionDays, int capacityRetentionDays) {
        database->pruneOldData(retentionDays, capacityRetentionDays);
    };
    maintenance_ = std::make_shared<DatabaseMaintenance>(std::move(environment));
    maintenance_->startAtLaunch();
}

void AppDelegate::followDatabaseCorruption() {
    corruptionAlert_ = std::make_unique<DatabaseCorruptionAlert>(*alerts_, *urls_, paths_.userDataDir());
    const auto showAlert = onMain(mainQueue_, self_, [](AppDelegate& delegate) { delegate.corruptionAlert_->show(); });
    cancellables_.push_back(NotificationCenter::shared().addObserver(
        pelmoxDatabaseCorruption, [showAlert](const Notification&) { showAlert(); }));
    // The store may have found its file unreadable while it opened, before anyone listened.
    if (database_->corruptionSignaled()) showAlert();
}

void AppDelegate::makeReadingSink() {
    sideUserInitiated_ = std::make_unique<SerialQueue>("com.pelmox.app.side.userInitiated");
    sideUtility_ = std::make_unique<SerialQueue>("com.pelmox.app.side.utility");
    const auto monitor = powerMonitor_;
    ReadingSink::Sources sources;
    sources.usbDevices = [monitor] {
        auto* service = monitor->usbDeviceService();
        return service ? service->fetch() : std::vector<USBDevice>{};
    };
    sources.wirelessDevices = [monitor] {
        auto* service = monitor->wirelessHIDService();
        return service ? service->fetch() : std::vector<WirelessDevice>{};
    };
    sources.recentSessions = [database = database_](int limit) { return database->queryRecentSessions(limit); };
    sources.calendarPrediction = [calendar = ruleEngines_->calendar()](
                                     double pct, double rate) -> std::optional<CalendarPrediction> {
        const auto prediction = calendar->predictBatteryAtNextEvent(pct, rate);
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
    environment.viewModel = viewModel_.get();
    environment.settings = &settings_;
    environment.sandbox = SandboxConfig::shared();
    environment.mainQueue = mainQueue_;
    environment.userInitiated = [queue = sideUserInitiated_.get()](std::function<void()> work) {
        queue->async(std::move(work));
    };
    environment.utility = [queue = sideUtility_.get()](std::function<void()> work) { queue->async(std::move(work)); };
    environment.componentCardVisible = [monitor] { return monitor->componentCardVisible(); };
    environment.pollQueue = [monitor](std::function<void()> work) { monitor->pollQueue().async(std::move(work)); };
    environment.evaluateRules = [lowPower = ruleEngines_->lowPower()](const PowerState& state) {
        lowPower->evaluate(state);
    };
    readingSink_ = ReadingSink::create(std::move(sources), std::move(environment),
                                       HabitGradeHistoryStore::shared().loadAll());
    readingSink_->followSettings();
    powerMonitor_->setOnStateUpdate(
        [this, weak = std::weak_ptr(readingSink_)](const PowerState& state, const PowerMonitor::HistorySnapshot& snapshot) {
            logState(log_, state);
            chargeLimit_->states.emit(state);
            if (const auto sink = weak.lock()) sink->deliver(state, snapshot);
        });
}

void AppDelegate::observeSleepWakeAndFocus() {
    SleepWakeCoordinator::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    environment.database = database_;
    environment.flushEnergy = [processes = attribution_.processes, agents = attribution_.agents] {
        processes->flush();
        agents->flush();
    };
    environment.stopMonitor = [monitor = powerMonitor_] { monitor->stop(); };
    environment.resumeMonitor = [monitor = powerMonitor_] { monitor->resumeAfterWake(); };
    environment.stopMCPServer = [this] { mcpServer_->stop(); };
    environment.updateMCPServerState = [this] { mcpServer_->apply(); };
    environment.runDailyDatabaseMaintenanceIfNeeded = [maintenance = maintenance_](WallTime now) {
        maintenance->runDailyDatabaseMaintenanceIfNeeded(now);
    };
    environment.invalidateMaintenanceTimer = [maintenance = maintenance_] { maintenance->invalidateTimer(); };
    environment.updatePollingState = [this] { updatePollingState(); };
    sleepWake_ = std::make_shared<SleepWakeCoordinator>(std::move(environment));
    sleepWake_->observe(NotificationCenter::shared());
    // The simulated Mac's "system.asleep" is the system's sleep; its wake also reaches the rule
    // engines and the conflict detector as the workspace's did-wake notification.
    sleepNotifier_ = std::make_unique<WorkspaceSleepNotifier>(SimulatedMachinePowerEvents::create(mac_, mainQueue_),
                                                              NotificationCenter::shared());
    sleepNotifier_->start();
    cancellables_.push_back(Subscription([connection = QObject::connect(
                                              qApp, &QGuiApplication::applicationStateChanged, qApp,
                                              [weak = std::weak_ptr(self_)](Qt::ApplicationState) {
                                                  if (const auto self = weak.lock()) (**self).sleepWake_->handleFocusChange();
                                              })] { QObject::disconnect(connection); }));
}

void AppDelegate::startPowerMonitor() {
    PollingState::Effects effects;
    const auto monitor = powerMonitor_;
    effects.setPopoverOpen = [monitor](bool open) { monitor->setPopoverOpen(open); };
    effects.setComponentCardVisible = [monitor](bool visible) { monitor->setComponentCardVisible(visible); };
    effects.setPollingInterval = [monitor](double seconds) { monitor->setPollingInterval(seconds); };
    effects.pollSoon = [monitor] { monitor->pollSoon(); };
    effects.startEnergyTrackers = [this] {
        attribution_.start(settings_.settings.get().processEnergySamplingInterval, database_);
    };
    pollingState_ = std::make_unique<PollingState>(*viewModel_, settings_, std::move(effects));
    // start() first: it queues the history seeding ahead of the tick a new interval brings.
    powerMonitor_->start();
    powerMonitor_->setPollingInterval(settings_.settings.get().idlePollingInterval);
    updatePollingState();
    log_.notice("Pelmox started; settings {}, data {}, logs {}, simulated Mac {}", UserDefaults::standard().file(),
                paths_.userDataDir(), paths_.logDir(), paths_.simulatedMacDir);
    log_.info("Menu bar mode {}", std::string(rawValue(settings_.settings.get().effectiveMenuBarMode())));
}

void AppDelegate::registerLoginItem() {
    ApplicationServicesInputs inputs;
    inputs.mainQueue = mainQueue_;
    inputs.settings = &settings_;
    inputs.defaults = &UserDefaults::standard();
    inputs.notifications = &NotificationCenter::shared();
    inputs.inProcessLog = inProcessLog_;
    inputs.helper = helper_;
    appServices_ = makeApplicationServices(paths_, std::move(inputs));
    // The settings panel's diagnostics row, until there is a settings window.
    cancellables_.push_back(NotificationCenter::shared().addObserver(
        pelmoxOpenSettings, [this](const Notification& notification) {
            log_.info("Settings requested; there is no settings window yet");
            const auto& payload = notification.payload;
            const bool diagnostics =
                payload.is_object() && payload.contains("scrollTo") && payload["scrollTo"] == "diagnostics";
            if (diagnostics && appServices_) appServices_->sendDiagnosticReport();
        }));
    appServices_->launchAtLogin->registerAtLaunchUnlessUserDisabled();
}

void AppDelegate::markOnboardingComplete() {
    if (settings_.settings.get().hasCompletedOnboarding) return;
    settings_.settings.modify([](PelmoxSettings& record) { record.hasCompletedOnboarding = true; });
    settings_.save();
}

void AppDelegate::openDashboardIfAsked() {
    if (!settings_.settings.get().openDashboardOnLaunch) return;
    onMain(mainQueue_, self_, [](AppDelegate& delegate) { delegate.desktopWindowController_->showWindow(); })();
}

void AppDelegate::bootstrapUpdates() {
    appServices_->updates->bootstrap();
    log_.notice("User interface {} on the {} platform", app_.hasDisplay() ? "shown" : "headless",
                QGuiApplication::platformName().toStdString());
}

void AppDelegate::maybeShowWelcomePopup() {
    WelcomePopupScheduler::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    environment.defaults = &UserDefaults::standard();
    environment.bootToken = [] { return systemBootToken(); };
    const auto updates = appServices_->updates;
    environment.updates.isConfigured = [updates] { return updates->isConfigured(); };
    environment.updates.autoUpdatesEnabled = [updates] { return updates->autoUpdatesEnabled.get(); };
    environment.updates.setAutoUpdatesEnabled = [updates](bool enabled) { updates->setAutoUpdatesEnabled(enabled); };
    // No popup window yet: its showing is logged.
    welcomePopup_ = std::make_shared<WelcomePopupScheduler>(std::move(environment));
    welcomePopup_->maybeShowWelcomePopup();
}

void AppDelegate::setStatusItemShown(bool shown) {
    if (shown == static_cast<bool>(statusBarController_)) return;
    if (shown) {
        statusBarController_ = makeStatusBarController();
    } else {
        statusBarController_->tearDown();
        statusBarController_.reset();
    }
    log_.info("menu-bar item {}", shown ? "shown" : "removed");
    updatePollingState();
}

std::unique_ptr<StatusBarController> AppDelegate::makeStatusBarController() {
    auto iconHost = std::make_unique<QtStatusItemHost>();
    QtStatusItemHost& host = *iconHost;
    PopoverServices services;
    services.chargeGateReader = chargeLimit_->gate;
    services.chargeLimitInferrer = chargeLimit_->inferrer;
    services.chargeLimitConflictDetector = chargeLimit_->conflicts;
    services.helperManager = helper_;
    services.sandbox = SandboxConfig::shared();
    services.mainQueue = mainQueue_;
    services.background = backgroundPool_;
    services.screen = std::make_shared<QtScreenInfo>();
    services.clock = mac_->clock();
    services.macModel = [models = macModels_] { return models->current(); };
    services.bluetoothBatteries = [bluetooth = bluetoothBatteries_] { return bluetooth->batteryByName(); };
    services.chargeLimitAvailability = [models = macModels_, system = systemInfo_] {
        return currentChargeLimitAvailability(*models, *system);
    };
    services.batteryControlAvailable = [models = macModels_, system = systemInfo_] {
        return currentBatteryControlAvailability(*models, *system) == BatteryControlAvailability::available;
    };
    services.openBatterySettings = [batterySettings = std::make_shared<ChargeLimitController>(
                                        std::make_shared<SimulatedUrlOpener>(mac_), nullptr, systemInfo_)] {
        return batterySettings->openSystemBatterySettings();
    };
    auto controller = std::make_unique<StatusBarController>(
        *viewModel_, std::move(services), std::move(iconHost),
        StatusBarController::Environment{settings_, UserDefaults::standard(), NotificationCenter::shared(), {}});
    // The icon view carries the item's accessible name and value and announces new values.
    host.setAccessibleView(&controller->iconView());
    app_.commands().addTo(controller->popoverController().window());
    controller->onOpenDashboard = onMain(mainQueue_, self_, [](AppDelegate& delegate) {
        delegate.desktopWindowController_->showWindow();
    });
    const auto update = onMain(mainQueue_, self_, [](AppDelegate& delegate) { delegate.updatePollingState(); });
    controller->onPopoverToggled = [update](bool) { update(); };
    // Closing by a click elsewhere does not go through the toggle.
    controller->popoverController().onClosed = update;
    return controller;
}

void AppDelegate::updatePollingState() {
    if (!pollingState_) return;
    PollingState::Presence presence;
    presence.popoverShown = statusBarController_ && statusBarController_->popoverController().isShown();
    presence.dashboardOnScreen = desktopWindowController_->isWindowOnScreen();
    presence.applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    pollingState_->update(presence);
}

void AppDelegate::terminate() {
    if (terminated_) return;
    terminated_ = true;
    self_.reset();
    singleInstance_.reset();
    if (!powerMonitor_) return;
    log_.notice("Pelmox stopping");
    sleepNotifier_.reset();
    if (sleepWake_) sleepWake_->applicationWillTerminate();
    sleepWake_.reset();
    welcomePopup_.reset();
    batteryAutomation_.reset();
    maintenance_.reset();
    readingSink_.reset();
    sideUserInitiated_.reset();
    sideUtility_.reset();
    navigation_.reset();
    statusBarController_.reset();
    mcpServer_.reset();
    appServices_.reset();
    if (inProcessLog_) inProcessLog_->uninstall();
    HelperManager::setShared(nullptr);
    helper_.reset();
    displays_.reset();
    sandbox_.reset();
    powerMonitor_->stop();
    ruleEngines_.reset();
    chargeLimit_.reset();
    powerMonitor_->storeOpenSession();
    powerMonitor_.reset();
    // The last minute of process and agent energy, while the store is still open.
    attribution_.stopAndFlush();
    viewModel_->setDatabase(nullptr);
    cancellables_.clear();
    // Closing waits for the writes queued before it.
    database_.reset();
}

}  // namespace pelmox
