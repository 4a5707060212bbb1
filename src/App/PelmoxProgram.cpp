#include "App/PelmoxProgram.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QMetaObject>

#include "App/ApplicationServices.h"
#include "App/ChargeLimitServices.h"
#include "App/MCPServerSwitch.h"
#include "App/PelmoxApp.h"
#include "App/QtMainQueue.h"
#include "App/ReadingSink.h"
#include "App/RuleEngines.h"
#include "Intents/IntentCommand.h"
#include "MenuBar/BatteryIconView.h"
#include "MenuBar/QtStatusItemHost.h"
#include "MenuBar/StatusBarController.h"
#include "Platform/DisplayChangeNotifier.h"
#include "Platform/FileBundleInfo.h"
#include "Platform/InProcessLogStore.h"
#include "Platform/LinuxProcessSource.h"
#include "Platform/Logger.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"
#include "Platform/Simulated/SimulatedAppLocator.h"
#include "Platform/Simulated/SimulatedEnergyCounters.h"
#include "Platform/Simulated/SimulatedExternalDisplay.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerRails.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Platform/Simulated/SimulatedSystemPreferences.h"
#include "Platform/Simulated/SimulatedThermalSource.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Platform/TerminationSignals.h"
#include "Platform/UserDefaults.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/IOPSFallbackProvider.h"
#include "Power/PowerMonitor.h"
#include "Power/SandboxPowerProvider.h"
#include "Power/SandboxSwitch.h"
#include "Services/Attribution/EnergyAttribution.h"
#include "Services/BatteryControlAvailability.h"
#include "Services/CarbonFootprintService.h"
#include "Services/HabitGradeHistoryStore.h"
#include "Services/HabitScoringService.h"
#include "Services/ConnectionTypeService.h"
#include "Services/DevMode.h"
#include "Services/HelperManagerSetup.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/MacModelService.h"
#include "Services/SettingsManager.h"
#include "Services/USBDeviceService.h"
#include "Services/WirelessHIDService.h"
#include "ViewModels/NavigationNotifications.h"
#include "ViewModels/PowerViewModel.h"

namespace pelmox {
namespace {

LogLevel levelFromEnvironment() {
    const char* text = std::getenv("PELMOX_LOG_LEVEL");
    if (text == nullptr) return LogLevel::info;
    const std::string_view name(text);
    for (auto level : {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::warning,
                       LogLevel::error, LogLevel::fault}) {
        if (logLevelName(level) == name) return level;
    }
    return LogLevel::info;
}

// The services of the main road of readings, in the order the application makes them.
struct MainRoad {
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedPowerSources> powerSources;
    std::shared_ptr<PelmoxDatabase> database;
    std::shared_ptr<PowerMonitor> monitor;
    std::shared_ptr<MacModelService> macModels;
    std::unique_ptr<SandboxSwitch> sandbox;
};

// Data providers on the simulated Mac, the history database and the power monitor. Throws
// std::runtime_error when the simulated Mac cannot be opened.
MainRoad openMainRoad(const Paths& paths, const std::shared_ptr<MainQueue>& mainQueue) {
    const auto clock = Clock::system();
    const auto mac = SimulatedMac::open(paths.simulatedMacDir, clock);
    const auto registry = std::make_shared<SimulatedRegistry>(mac);
    const auto powerSources = std::make_shared<SimulatedPowerSources>(mac);
    const auto connectionTypes = std::make_shared<ConnectionTypeService>(registry, clock);
    auto provider =
        std::make_shared<IOKitPowerProvider>(registry, powerSources, connectionTypes, clock);
    auto fallback = std::make_shared<IOPSFallbackProvider>(powerSources, clock);
    const auto systemInfo = std::make_shared<SimulatedSystemInfo>(mac);

    MainRoad road;
    road.mac = mac;
    road.powerSources = powerSources;
    road.database = std::make_shared<PelmoxDatabase>(paths);
    PelmoxDatabase::setShared(road.database);

    PowerMonitor::Environment environment;
    environment.clock = clock;
    environment.mainQueue = mainQueue;
    environment.powerSources = powerSources;
    environment.connectionTypes = connectionTypes;
    environment.energyCounters = SimulatedEnergyCounters::loader(mac);
    environment.osMajorVersion = systemInfo->operatingSystemVersion().major;
    auto smc = std::make_shared<SimulatedSmcConnection>(mac->directory());
    SimulatedPowerRails::attach(*smc, mac);
    environment.smc = std::move(smc);
    environment.thermalSource = SimulatedThermalSource::create(mac);
    environment.registry = registry;
    environment.defaults = &UserDefaults::standard();
    road.monitor =
        PowerMonitor::create(provider, std::move(fallback), road.database, std::move(environment));

    // The sandbox stands in for the battery only while developer mode has it switched on.
    road.macModels = std::make_shared<MacModelService>(systemInfo, powerSources);
    auto sandboxProvider = std::make_shared<SandboxPowerProvider>(
        SandboxConfig::shared(), road.macModels->hasBattery(), clock);
    road.sandbox = std::make_unique<SandboxSwitch>(SandboxConfig::shared(), road.monitor,
                                                   std::move(sandboxProvider), std::move(provider));
    road.sandbox->followDeveloperMode(DevMode::shared().isEnabled);
    return road;
}

// The helper manager on the simulated service management, and the display changes its
// clamshell keep-awake follows.
struct BatteryControlClient {
    std::shared_ptr<HelperManager> helper;
    std::shared_ptr<DisplayChangeNotifier> displays;
};

BatteryControlClient startBatteryControlClient(const Paths& paths, const MainRoad& road,
                                               const ChargeLimitServices& chargeLimit,
                                               const std::shared_ptr<MainQueue>& mainQueue,
                                               SettingsManager& settings) {
    const auto clock = Clock::system();
    auto& notifications = NotificationCenter::shared();
    HelperManagerInputs inputs;
    inputs.batteryControlAvailable = [models = road.macModels, system = std::make_shared<SimulatedSystemInfo>(road.mac)] {
        return currentBatteryControlAvailability(*models, *system) == BatteryControlAvailability::available;
    };
    inputs.macOSChargeLimit = [preferences = std::make_shared<SimulatedSystemPreferences>(road.mac)] {
        return ChargeLimitConflictDetector::currentMacOSChargeLimit(*preferences);
    };
    inputs.applications = std::make_shared<SimulatedAppLocator>(road.mac);
    inputs.openLoginItemsSettings = [urls = std::make_shared<SimulatedUrlOpener>(road.mac)] {
        urls->open(HelperManager::loginItemsSettingsURL);
    };
    inputs.displays = std::make_shared<SimulatedExternalDisplay>(road.mac);
    BatteryControlClient client;
    client.helper = makeHelperManager(SimulatedHelperPlatform::make(SimulatedHelperService::configFor(paths)),
                                      inputs, mainQueue, clock, settings, notifications);
    client.helper->configure([detector = std::weak_ptr(chargeLimit.conflicts)]() -> std::optional<ConflictReport> {
        if (auto current = detector.lock()) return current->report();
        return std::nullopt;
    });
    HelperManager::setShared(client.helper);
    client.displays = DisplayChangeNotifier::start(inputs.displays, clock, mainQueue, notifications,
                                                   HelperManager::applicationDidChangeScreenParameters);
    return client;
}

void logState(const Logger& log, const PowerState& state) {
    log.debug("power state: {} W, {} %, {}, {}", state.smoothedWattage, state.batteryPercentage,
              std::string(caseName(state.phase)),
              Logger::privateValue(state.batterySerial.value_or("")));
}

void logDisplay(const Logger& log, const DisplayState& display) {
    log.debug("display state: {}, {}, {}", display.wattageText, display.batteryPercent,
              display.phaseLabel);
}

// The status item with its popover, fed by the view model. While the popover is shown the
// monitor polls at the settings' active interval, otherwise at the idle one.
std::unique_ptr<StatusBarController> makeStatusBarController(PowerViewModel& viewModel,
                                                             const ChargeLimitServices& chargeLimit,
                                                             PowerMonitor& monitor,
                                                             SettingsManager& settings,
                                                             PelmoxApp& app) {
    auto iconHost = std::make_unique<QtStatusItemHost>();
    QtStatusItemHost& host = *iconHost;
    PopoverServices services{chargeLimit.gate, chargeLimit.inferrer, chargeLimit.conflicts};
    auto controller = std::make_unique<StatusBarController>(
        viewModel, std::move(services), std::move(iconHost),
        StatusBarController::Environment{settings, UserDefaults::standard(),
                                         NotificationCenter::shared(), {}});
    // The icon view carries the item's accessible name and value and announces new values.
    host.setAccessibleView(&controller->iconView());
    app.commands().addTo(controller->popoverController().window());
    const auto applyPopoverShown = [&viewModel, &monitor, &settings](bool shown) {
        viewModel.popoverVisible.setIfChanged(shown);
        viewModel.uiVisible.setIfChanged(shown);
        viewModel.uiActive.setIfChanged(shown);
        const PelmoxSettings current = settings.settings.get();
        monitor.setPollingInterval(shown ? current.pollingInterval : current.idlePollingInterval);
    };
    controller->onPopoverToggled = applyPopoverShown;
    controller->popoverController().onClosed = [applyPopoverShown] { applyPopoverShown(false); };
    return controller;
}

// The global queues the reading sink's side refreshes run on.
struct SideQueues {
    SerialQueue userInitiated{"com.pelmox.app.side.userInitiated"};
    SerialQueue utility{"com.pelmox.app.side.utility"};
};

std::shared_ptr<ReadingSink> makeReadingSink(PowerViewModel& viewModel, SettingsManager& settings,
                                             const MainRoad& road, const RuleEngines& ruleEngines,
                                             SideQueues& queues,
                                             const std::shared_ptr<MainQueue>& mainQueue) {
    const auto carbon = std::make_shared<CarbonFootprintService>(road.database);
    const auto habit = std::make_shared<HabitScoringService>(road.database);
    const auto monitor = road.monitor;
    ReadingSink::Sources sources;
    sources.usbDevices = [monitor] {
        auto* service = monitor->usbDeviceService();
        return service ? service->fetch() : std::vector<USBDevice>{};
    };
    sources.wirelessDevices = [monitor] {
        auto* service = monitor->wirelessHIDService();
        return service ? service->fetch() : std::vector<WirelessDevice>{};
    };
    sources.recentSessions = [database = road.database](int limit) {
        return database->queryRecentSessions(limit);
    };
    sources.calendarPrediction = [calendar = ruleEngines.calendar()](double pct, double rate)
        -> std::optional<CalendarPrediction> {
        const auto prediction = calendar->predictBatteryAtNextEvent(pct, rate);
        if (!prediction) return std::nullopt;
        return CalendarPrediction{prediction->eventName, prediction->eventTime, prediction->predictedPct};
    };
    sources.carbonGrams = [carbon](CarbonRegion region, WallTime now) {
        return carbon->todayCO2Grams(region, now);
    };
    sources.habitScore = [habit] { return habit->calculateScore(); };
    sources.recordHabitGrade = [](const HabitGradeSnapshot& snapshot) {
        return HabitGradeHistoryStore::shared().record(snapshot);
    };
    ReadingSink::Environment environment;
    environment.viewModel = &viewModel;
    environment.settings = &settings;
    environment.sandbox = SandboxConfig::shared();
    environment.mainQueue = mainQueue;
    environment.userInitiated = [&queues](std::function<void()> work) { queues.userInitiated.async(std::move(work)); };
    environment.utility = [&queues](std::function<void()> work) { queues.utility.async(std::move(work)); };
    environment.componentCardVisible = [monitor] { return monitor->componentCardVisible(); };
    environment.pollQueue = [monitor](std::function<void()> work) { monitor->pollQueue().async(std::move(work)); };
    environment.evaluateRules = [lowPower = ruleEngines.lowPower()](const PowerState& state) {
        lowPower->evaluate(state);
    };
    auto sink = ReadingSink::create(std::move(sources), std::move(environment),
                                    HabitGradeHistoryStore::shared().loadAll());
    sink->followSettings();
    return sink;
}

}  // namespace

int runPelmox(int argc, char** argv) {
    // Intents answer and exit before any part of the application starts.
    if (argc >= 2 && std::string_view(argv[1]) == "intent") {
        return runIntentCommand(std::vector<std::string_view>(argv + 2, argv + argc), Paths::fromEnvironment(),
                                std::cout, std::cerr);
    }
    // Blocks the termination signals before any other thread exists; each one asks the event
    // loop to end, as "Quit Pelmox" does.
    TerminationSignals signals([](int) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });
    PelmoxApp app(argc, argv, NotificationCenter::shared());
    auto mainQueue = std::make_shared<QtMainQueue>();

    const Paths paths = Paths::fromEnvironment();
    LogSystem::configureFile({paths.logDir(), "pelmox"});
    LogSystem::setMinimumLevel(levelFromEnvironment());
    // This run's own log, for a diagnostic report when the log tool cannot be used.
    const auto inProcessLog = InProcessLogStore::install();
    const Logger log{"com.pelmox.app", "App"};

    SettingsManager& settings = SettingsManager::shared();
    auto attribution = EnergyAttribution::create(std::make_shared<LinuxProcessSource>(),
                                                 std::make_shared<FileBundleInfo>());
    PowerViewModel::Environment viewModelEnvironment;
    viewModelEnvironment.mainQueue = mainQueue;
    viewModelEnvironment.cpuPackagePower = attribution.sampler;
    viewModelEnvironment.processEnergy = attribution.processes;
    viewModelEnvironment.agentEnergy = attribution.agents;
    PowerViewModel viewModel(settings, std::move(viewModelEnvironment));
    const auto displayLog = viewModel.displayState.subscribe(
        [&log](const DisplayState& display) { logDisplay(log, display); });
    MainRoad road;
    try {
        road = openMainRoad(paths, mainQueue);
    } catch (const std::exception& error) {
        log.fault("Pelmox cannot start: {}", error.what());
        return 1;
    }
    auto chargeLimit = makeChargeLimitServices(road.mac, road.powerSources, mainQueue, settings);
    chargeLimit->logChanges();
    // Without views, the program itself watches the charge gate, as the charge-limit card will.
    chargeLimit->gate->retainActive();
    viewModel.setDatabase(road.database);
    auto ruleEngines =
        std::make_unique<RuleEngines>(road.mac, mainQueue, settings, UserDefaults::standard());
    BatteryControlClient batteryControl = startBatteryControlClient(paths, road, *chargeLimit, mainQueue, settings);
    ruleEngines->lowPower()->setHelper(batteryControl.helper);
    log.info("Helper {}, daemon {}", describe(batteryControl.helper->status.get()),
             describe(batteryControl.helper->rawDaemonStatus.get()));
    auto sideQueues = std::make_unique<SideQueues>();
    auto readings = makeReadingSink(viewModel, settings, road, *ruleEngines, *sideQueues, mainQueue);
    road.monitor->setOnStateUpdate(
        [&log, &chargeLimit, weak = std::weak_ptr(readings)](const PowerState& state,
                                                            const PowerMonitor::HistorySnapshot& snapshot) {
            logState(log, state);
            chargeLimit->states.emit(state);
            if (const auto sink = weak.lock()) sink->deliver(state, snapshot);
        });
    MCPServerSwitch::Environment mcpEnvironment;
    mcpEnvironment.mainQueue = mainQueue;
    mcpEnvironment.paths = paths;
    auto mcp = std::make_unique<MCPServerSwitch>(
        viewModel, std::make_shared<CarbonFootprintService>(road.database), settings, mcpEnvironment);
    mcp->apply();
    viewModel.preloadHistoricalData();
    attribution.start(settings.settings.get().processEnergySamplingInterval, road.database);
    // start() first: it queues the history seeding ahead of the tick a new interval brings.
    road.monitor->start();
    road.monitor->setPollingInterval(settings.settings.get().idlePollingInterval);
    log.notice("Pelmox started; settings {}, data {}, logs {}, simulated Mac {}",
               UserDefaults::standard().file(), paths.userDataDir(), paths.logDir(),
               paths.simulatedMacDir);
    log.info("Menu bar mode {}",
             std::string(rawValue(settings.settings.get().effectiveMenuBarMode())));

    std::unique_ptr<StatusBarController> statusBar;
    if (settings.settings.get().showInMenuBar) {
        statusBar = makeStatusBarController(viewModel, *chargeLimit, *road.monitor, settings, app);
    }
    const Subscription dismissPopover = NotificationCenter::shared().addObserver(
        pelmoxDismissPopover, [&statusBar, &mainQueue](const Notification&) {
            mainQueue->post([&statusBar] {
                if (statusBar && statusBar->popoverController().isShown()) {
                    statusBar->popoverController().close();
                }
            });
        });
    ApplicationServicesInputs serviceInputs;
    serviceInputs.mainQueue = mainQueue;
    serviceInputs.settings = &settings;
    serviceInputs.defaults = &UserDefaults::standard();
    serviceInputs.notifications = &NotificationCenter::shared();
    serviceInputs.inProcessLog = inProcessLog;
    serviceInputs.helper = batteryControl.helper;
    auto appServices = makeApplicationServices(paths, std::move(serviceInputs));
    const Subscription openSettings = NotificationCenter::shared().addObserver(
        pelmoxOpenSettings, [&log, &appServices](const Notification& notification) {
            log.info("Settings requested; there is no settings window yet");
            const auto& payload = notification.payload;
            const bool diagnostics = payload.is_object() && payload.contains("scrollTo") &&
                                     payload["scrollTo"] == "diagnostics";
            if (diagnostics && appServices) appServices->sendDiagnosticReport();
        });
    appServices->startAtLaunch();
    log.notice("User interface {} on the {} platform", app.hasDisplay() ? "shown" : "headless",
               QGuiApplication::platformName().toStdString());

    const int exitCode = app.exec();
    log.notice("Pelmox stopping");
    readings.reset();
    sideQueues.reset();
    statusBar.reset();
    mcp.reset();
    appServices.reset();
    inProcessLog->uninstall();
    HelperManager::setShared(nullptr);
    batteryControl = {};
    road.sandbox.reset();
    road.monitor->stop();
    ruleEngines.reset();
    chargeLimit.reset();
    road.monitor->storeOpenSession();
    road.monitor.reset();
    // The last minute of process and agent energy, while the store is still open.
    attribution.stopAndFlush();
    viewModel.setDatabase(nullptr);
    // Closing waits for the writes queued before it.
    road.database.reset();
    return exitCode;
}

}  // namespace pelmox
