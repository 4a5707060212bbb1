/*
 * Builds the chain that carries battery readings from the power provider to the view model, the
 * history and the rules, and takes it down again. The steps depend on each other: the view model
 * comes first, then the database and monitor, then the services and the sink that use them, and
 * last the polling. While running, the monitor hands each reading to one handler, which logs it,
 * emits it for the charge limit and delivers it to the sink. Quitting goes backwards through
 * stopSideWork(), stopMonitor() and close(), so that nothing still works with an object already
 * gone.
 */
#include "App/ReadingServices.h"

#include "App/AppContext.h"
#include "App/Lifecycle/DatabaseCorruptionAlert.h"
#include "App/Lifecycle/DatabaseMaintenance.h"
#include "App/SimulatedMacServices.h"
#include "App/Wiring/ChargeLimitServices.h"
#include "App/Wiring/ReadingSink.h"
#include "App/Wiring/RuleEngines.h"
#include "App/Wiring/SimulatedMacReaders.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/FileBundleInfo.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/System/LinuxProcessSource.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/PowerMonitor.h"
#include "Power/SandboxPowerProvider.h"
#include "Power/SandboxSwitch.h"
#include "Services/History/HistoryMaintenance.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SessionStore.h"
#include "Services/Insights/CarbonFootprintService.h"
#include "Services/Insights/HabitGradeHistoryStore.h"
#include "Services/Insights/HabitScoringService.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"
#include "Models/Settings/DevMode.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

// Every reading passes here: its texts are not made while debug lines are dropped.
void logState(const Logger& log, const PowerState& state) {
    if (!LogSystem::isEnabled(LogLevel::debug)) return;
    log.debug("power state: {} W, {} %, {}, {}", state.smoothedWattage, state.batteryPercentage,
              std::string(caseName(state.phase)), Logger::privateValue(state.batterySerial.value_or("")));
}

void logDisplay(const Logger& log, const DisplayState& display) {
    if (!LogSystem::isEnabled(LogLevel::debug)) return;
    log.debug("display state: {}, {}, {}", display.wattageText, display.batteryPercent, display.phaseLabel);
}

}  // namespace

ReadingServices::ReadingServices(AppContext& context, SimulatedMacServices& mac) : context_(context), mac_(mac) {}

ReadingServices::~ReadingServices() = default;

void ReadingServices::makeViewModel() {
    // The battery health the system reports; the view model reads its mirror for the health text
    // and the cards show its figure. Its first query is queued now.
    MacOSBatteryHealthProvider::configureShared(mac_.systemInfo(), context_.mainQueue, mac_.mac()->clock());
    // Called for its effect alone: it makes the shared provider, so the configuration above must
    // already be in place.
    MacOSBatteryHealthProvider::shared();
    // Made before the view model, because its sampler and its process and agent sources go into
    // the environment below.
    attribution_ = EnergyAttribution::create(std::make_shared<LinuxProcessSource>(), std::make_shared<FileBundleInfo>());
    PowerViewModel::Environment environment;
    environment.mainQueue = context_.mainQueue;
    environment.notifications = &context_.notifications;
    environment.cpuPackagePower = attribution_.sampler;
    environment.processEnergy = attribution_.processes;
    environment.agentEnergy = attribution_.agents;
    viewModel_ = std::make_unique<PowerViewModel>(context_.settings, std::move(environment));
    subscriptions_.push_back(viewModel_->displayState.subscribe(
        [log = &context_.log](const DisplayState& display) { logDisplay(*log, display); }));
}

// Needs makeViewModel() to have run, since the database is handed to the view model here.
void ReadingServices::openHistoryAndPowerMonitor() {
    auto& readers = mac_.readers();
    // Kept beside the monitor because the sandbox switch also needs the real provider.
    realProvider_ = readers.provider;
    database_ = std::make_shared<PelmoxDatabase>(context_.paths, context_.notifications);

    // A copy of the readers' environment, in which only the program-wide parts are replaced; the
    // rest stays as the readers set it.
    PowerMonitor::Environment environment = readers.environment;
    environment.mainQueue = context_.mainQueue;
    environment.defaults = &UserDefaults::standard();
    environment.notifications = &context_.notifications;
    powerMonitor_ = PowerMonitor::create(realProvider_, readers.fallback, database_, std::move(environment));
    viewModel_->setDatabase(database_);
    PelmoxDatabase::setShared(database_);
}

void ReadingServices::makeSandboxSwitch() {
    // The sandbox stands in for the battery only while developer mode has it switched on.
    auto sandboxProvider = std::make_shared<SandboxPowerProvider>(SandboxConfig::shared(), mac_.macModels()->hasBattery(),
                                                                  mac_.mac()->clock());
    // Takes the monitor and both providers, so openHistoryAndPowerMonitor() must have run before.
    sandbox_ = std::make_unique<SandboxSwitch>(SandboxConfig::shared(), powerMonitor_, std::move(sandboxProvider),
                                               realProvider_);
    sandbox_->followDeveloperMode(DevMode::shared().isEnabled);
}

void ReadingServices::makeCarbonService() { carbonService_ = std::make_shared<CarbonFootprintService>(database_); }

void ReadingServices::makeHabitService() { habitService_ = std::make_shared<HabitScoringService>(database_); }

void ReadingServices::pruneHistory() {
    DatabaseMaintenance::Environment environment;
    environment.clock = mac_.mac()->clock();
    environment.mainQueue = context_.mainQueue;
    // Read at each call instead of once, so a retention period changed in the settings counts from
    // the next pruning on.
    environment.retentionDays = [settings = &context_.settings] { return settings->settings.snapshot()->dataRetentionDays; };
    // This closure shares ownership of the database for as long as the maintenance keeps it, one
    // reason stopSideWork() drops the maintenance before close() lets the database go.
    environment.prune = [database = database_](int retentionDays, int capacityRetentionDays) {
        database->maintenance().pruneOldData(retentionDays, capacityRetentionDays);
    };
    maintenance_ = std::make_shared<DatabaseMaintenance>(std::move(environment));
    maintenance_->startAtLaunch();
}

void ReadingServices::followDatabaseCorruption() {
    corruptionAlert_ = std::make_unique<DatabaseCorruptionAlert>(*context_.alerts, *context_.urls,
                                                                 context_.paths.userDataDir());
    // The notification may be posted from another thread, while the alert belongs on the main one;
    // the wrapped function makes that move for both uses below.
    const auto showAlert = context_.onMain([this] { corruptionAlert_->show(); });
    // Subscribing before the check below leaves no gap in which a corruption could go unseen.
    subscriptions_.push_back(context_.notifications.addObserver(pelmoxDatabaseCorruption,
                                                                [showAlert](const Notification&) { showAlert(); }));
    // The store may have found its file unreadable while it opened, before anyone listened, or
    // found no folder it could write.
    if (database_->corruptionSignaled()) showAlert();
    if (database_->folderUnwritable()) {
        // A linked folder gets its own message, but only when the folder is unwritable; a link
        // that can be written raises no alert here.
        const auto problem = database_->folderIsLink() ? DatabaseCorruptionAlert::Problem::linkedFolder
                                                       : DatabaseCorruptionAlert::Problem::unwritableFolder;
        context_.onMain([this, problem] { corruptionAlert_->show(problem); })();
    }
}

// Runs after the monitor, the carbon service and the habit service exist, because the closures
// below copy those pointers now and would keep a null one.
void ReadingServices::makeReadingSink(ChargeLimitServices& chargeLimit, const RuleEngines& rules) {
    sideUtility_ = std::make_unique<SerialQueue>("com.pelmox.app.side.utility");
    // The closures hold the monitor itself and not this object, so they keep it alive until the
    // sink that owns them is gone.
    const auto monitor = powerMonitor_;
    ReadingSink::Sources sources;
    sources.usbDevices = [monitor] {
        auto* service = monitor->usbDeviceService();
        // The monitor may have no such service; the sink then sees an empty list instead of a
        // failure.
        return service ? service->fetch() : std::vector<USBDevice>{};
    };
    sources.wirelessDevices = [monitor] {
        auto* service = monitor->wirelessHIDService();
        return service ? service->fetch() : std::vector<WirelessDevice>{};
    };
    sources.recentSessions = [database = database_](int limit) { return database->sessions().queryRecentSessions(limit); };
    sources.calendarPrediction = [calendar = rules.calendar()](double pct,
                                                              double rate) -> std::optional<CalendarPrediction> {
        const auto prediction = calendar->predictBatteryAtNextEvent(pct, rate);
        // No prediction is passed on as nothing, so the sink does not mistake it for a predicted
        // level of 0 %.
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
    environment.settings = &context_.settings;
    environment.sandbox = SandboxConfig::shared();
    environment.mainQueue = context_.mainQueue;
    // The sessions are read on the history's queue, where their query runs anyway, so no thread
    // of their own waits idle beside it.
    environment.sideReads = [database = database_](std::function<void()> work) { database->async(std::move(work)); };
    // Work the person asked for shares the history's queue with the side reads, so the two run
    // through the same place.
    environment.userInitiated = environment.sideReads;
    // The devices ride on the next poll: its thread wakes for it anyway and holds one reading
    // for the device services' many registry calls; at 2 s polling, waking the history's queue
    // every other reading for them cost more than the reads.
    environment.withNextPoll = [monitor](std::function<void()> work) { monitor->runWithNextPoll(std::move(work)); };
    // A plain pointer to the queue: the sink has to go before sideUtility_, which is the order
    // stopSideWork() keeps.
    environment.utility = [queue = sideUtility_.get()](std::function<void()> work) { queue->async(std::move(work)); };
    environment.componentCardVisible = [monitor] { return monitor->componentCardVisible(); };
    environment.pollQueue = [monitor](std::function<void()> work) { monitor->pollQueue().async(std::move(work)); };
    environment.evaluateRules = [lowPower = rules.lowPower()](const PowerState& state) { lowPower->evaluate(state); };
    readingSink_ = ReadingSink::create(std::move(sources), std::move(environment),
                                       HabitGradeHistoryStore::shared().loadAll());
    readingSink_->followSettings();
    // The sink is held weakly because its closures own the monitor; a strong pointer in the
    // monitor's handler would close a cycle and neither would be freed. Once the sink is gone, a
    // late reading is still logged and emitted but no longer delivered.
    powerMonitor_->setOnStateUpdate([log = &context_.log, states = &chargeLimit.states, weak = std::weak_ptr(readingSink_)](
                                        PowerState&& state, PowerMonitor::HistorySnapshot&& snapshot) {
        logState(*log, state);
        // Must come before deliver(), which moves the state away.
        states->emit(state);
        if (const auto sink = weak.lock()) sink->deliver(std::move(state), std::move(snapshot));
    });
}

void ReadingServices::startPowerMonitor(const std::function<void()>& updatePollingState) {
    auto& settings = context_.settings;
    PollingState::Effects effects;
    const auto monitor = powerMonitor_;
    effects.setPopoverOpen = [monitor](bool open) { monitor->setPopoverOpen(open); };
    effects.setComponentCardVisible = [monitor](bool visible) { monitor->setComponentCardVisible(visible); };
    effects.setPollingInterval = [monitor](double seconds) { monitor->setPollingInterval(seconds); };
    effects.pollSoon = [monitor] { monitor->pollSoon(); };
    // The sampling interval is read when the trackers are started, not when this effect is set up.
    effects.startEnergyTrackers = [this] {
        attribution_.start(context_.settings.settings.snapshot()->processEnergySamplingInterval, database_);
    };
    pollingState_ = std::make_unique<PollingState>(*viewModel_, settings, std::move(effects));
    // start() first: it queues the history seeding ahead of the tick a new interval brings.
    powerMonitor_->start();
    powerMonitor_->setPollingInterval(settings.settings.snapshot()->idlePollingInterval);
    // Comes after pollingState_ is made, because updatePollingState() below does nothing without
    // it. The idle interval set just before is the starting point.
    updatePollingState();
    context_.log.notice("Pelmox started; settings {}, data {}, logs {}, simulated Mac {}",
                        UserDefaults::standard().file(), context_.paths.userDataDir(), context_.paths.logDir(),
                        context_.paths.simulatedMacDir);
    context_.log.info("Menu bar mode {}", std::string(rawValue(settings.settings.snapshot()->effectiveMenuBarMode())));
}

void ReadingServices::preloadHistory() { viewModel_->preloadHistoricalData(); }

void ReadingServices::updatePollingState(const PollingState::Presence& presence) {
    // Null before startPowerMonitor() and again after close(), so a window that reports its
    // presence early or late is ignored.
    if (pollingState_) pollingState_->update(presence);
}

// The order matters: the sink posts to sideUtility_ through a plain pointer, so it is dropped
// before the queue.
void ReadingServices::stopSideWork() {
    maintenance_.reset();
    readingSink_.reset();
    sideUtility_.reset();
}

void ReadingServices::stopMonitor() {
    // The switch holds the monitor and both providers, so it goes first and can no longer change
    // the source of a monitor being stopped. The monitor object itself stays, as close() still
    // needs it.
    sandbox_.reset();
    powerMonitor_->stop();
}

void ReadingServices::close() {
    // Needs the monitor and the database together, so it precedes both resets. close() may run
    // only once: a second call would find powerMonitor_ null here.
    powerMonitor_->storeOpenSession();
    powerMonitor_.reset();
    // The last minute of process and agent energy, while the store is still open.
    attribution_.stopAndFlush();
    // The view model outlives this method, so it is told to let go of the store before that is
    // closed.
    viewModel_->setDatabase(nullptr);
    // Ends the display log and the corruption observer, whose callback would otherwise still reach
    // this object.
    subscriptions_.clear();
    // A window that closes as it goes no longer sets the polling of a monitor that is gone.
    pollingState_.reset();
    // Closing waits for the writes queued before it.
    database_.reset();
}

}  // namespace pelmox
