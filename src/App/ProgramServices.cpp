/*
 * Builds the services around the readings and battery control, connects them through callbacks,
 * and takes them down in separate steps. The settings writer must exist before the sleep and wake
 * wiring, which copies it, and the application services before the update bootstrap, which uses
 * them unchecked. At quit, the sleep and wake handling has to stop before the servers, because its
 * last step still calls the MCP server. Several callbacks capture this object or raw pointers from
 * the context, so both must outlive them.
 */
#include "App/ProgramServices.h"

#include <QGuiApplication>

#include "App/AppContext.h"
#include "App/BatteryControlServices.h"
#include "App/Lifecycle/ApplicationActivity.h"
#include "App/Lifecycle/DatabaseMaintenance.h"
#include "App/Lifecycle/NotificationResponder.h"
#include "App/Lifecycle/SettingsFileNotices.h"
#include "App/Lifecycle/SleepWakeCoordinator.h"
#include "App/PelmoxApp.h"
#include "App/Qt/QtApplicationActivation.h"
#include "App/Qt/QtPasteboard.h"
#include "App/ReadingServices.h"
#include "App/SimulatedMacServices.h"
#include "App/Wiring/ApplicationServices.h"
#include "App/Wiring/MCPServerSwitch.h"
#include "App/Wiring/RuleEngines.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/WorkspaceSleepNotifier.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Power/PowerMonitor.h"
#include "Services/MCP/BatteryControlCommandService.h"
#include "Services/Settings/SettingsManager.h"
#include "Services/Settings/SettingsWriteBehind.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {

ProgramServices::ProgramServices(AppContext& context, SimulatedMacServices& mac, ReadingServices& readings,
                                 BatteryControlServices& batteryControl)
    : context_(context), mac_(mac), readings_(readings), batteryControl_(batteryControl) {}

ProgramServices::~ProgramServices() = default;

// Creates the writer that the sleep handler and the quit path flush later. The notices also
// receive what the defaults file reported when it was loaded, and its path.
void ProgramServices::keepSettingsSaved() {
    settingsWriter_ = std::make_shared<SettingsWriteBehind>(context_.settings, mac_.mac()->clock(), context_.mainQueue);
    settingsNotices_ = std::make_unique<SettingsFileNotices>(context_.settings, context_.notifier,
                                                             UserDefaults::standard().loadNotice(),
                                                             UserDefaults::standard().file());
}

// Fills the environment for the battery commands first, because it is moved into the command
// service, which in turn becomes part of the switch's environment. The rule engines must already
// exist, since their calendar store and location are read here.
void ProgramServices::startMCPServer() {
    const auto& rules = batteryControl_.ruleEngines();
    // The battery tools go through the helper manager; the automation tools report the rule
    // engines' calendar and location permissions.
    BatteryControlCommandService::Environment battery;
    battery.mainQueue = context_.mainQueue;
    battery.clock = mac_.mac()->clock();
    battery.settings = &context_.settings;
    battery.helper = batteryControl_.helper();
    battery.availability = mac_.batteryControlAvailability();
    battery.lowPowerRules = rules.lowPower();
    battery.lid = std::make_shared<SimulatedMachineLidState>(mac_.mac());
    battery.displays = batteryControl_.displayProbe();
    battery.calendar = rules.calendar()->store();
    battery.location = rules.location();

    MCPServerSwitch::Environment environment;
    environment.mainQueue = context_.mainQueue;
    environment.paths = context_.paths;
    environment.notifications = &context_.notifications;
    environment.commands = BatteryControlCommandService::create(readings_.viewModel(), std::move(battery));
    mcpServer_ = std::make_unique<MCPServerSwitch>(readings_.viewModel(), readings_.carbon(), context_.settings,
                                                   environment);
    // The same call is made after a wake, so launch and wake follow one path in deciding whether
    // the server runs.
    mcpServer_->apply();
}

void ProgramServices::answerNotifications() {
    NotificationResponder::Actions actions;
    // The activation is captured as a raw pointer, so the context has to outlive the responder.
    // The application is activated before the settings are opened.
    actions.openBatterySettings = [open = NotificationResponder::openPelmoxBatterySettings(context_.notifications),
                                   activation = context_.activation.get()] {
        activation->activate();
        open();
    };
    actions.checkForUpdates = [this] {
        // Looked up when the user responds, not when the action is made: the application services
        // may not exist yet, or may already be released at quit, and then nothing happens.
        if (appServices_) appServices_->updates->checkForUpdates();
    };
    notificationResponder_ = std::make_shared<NotificationResponder>(std::move(actions));
    context_.notifier->setDelegate(notificationResponder_);
}

// Call this after keepSettingsSaved and startMCPServer: the writer is copied into a callback now,
// so one created later would not be flushed, and the server callbacks use mcpServer_ without a
// check.
void ProgramServices::observeSleepWakeAndFocus(std::function<void()> updatePollingState) {
    const auto& attribution = readings_.attribution();
    SleepWakeCoordinator::Environment environment;
    environment.clock = mac_.mac()->clock();
    environment.mainQueue = context_.mainQueue;
    environment.database = readings_.database();
    // Shared copies of both trackers keep them alive for as long as the coordinator may flush
    // them.
    environment.flushEnergy = [processes = attribution.processes, agents = attribution.agents] {
        processes->flush();
        agents->flush();
    };
    environment.stopMonitor = [monitor = readings_.monitor()] { monitor->stop(); };
    environment.resumeMonitor = [monitor = readings_.monitor()] { monitor->resumeAfterWake(); };
    environment.stopMCPServer = [this] { mcpServer_->stop(); };
    environment.updateMCPServerState = [this] { mcpServer_->apply(); };
    environment.runDailyDatabaseMaintenanceIfNeeded = [maintenance = readings_.maintenance()](WallTime now) {
        maintenance->runDailyDatabaseMaintenanceIfNeeded(now);
    };
    environment.invalidateMaintenanceTimer = [maintenance = readings_.maintenance()] { maintenance->invalidateTimer(); };
    environment.updatePollingState = std::move(updatePollingState);
    environment.flushSettings = [writer = settingsWriter_] {
        if (writer) writer->flush();
    };
    sleepWake_ = std::make_shared<SleepWakeCoordinator>(std::move(environment));
    // Observing comes before the notifier starts, so that its first notification already finds a
    // receiver.
    sleepWake_->observe(context_.notifications);
    // The simulated Mac's "system.asleep" is the system's sleep; its wake also reaches the rule
    // engines and the conflict detector as the workspace's did-wake notification.
    sleepNotifier_ = std::make_unique<WorkspaceSleepNotifier>(
        SimulatedMachinePowerEvents::create(mac_.mac(), context_.mainQueue), context_.notifications);
    sleepNotifier_->start();
    // The subscription's closure disconnects the signal when focus_ is reset. Without that the
    // connection would last as long as qApp, its context object, and could call into this object
    // after its destruction.
    focus_ = Subscription([connection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                                                         [this](Qt::ApplicationState state) {
                                                             // Only the active state counts as focused; inactive,
                                                             // hidden and suspended do not. The new value is
                                                             // stored before the polling state is re-evaluated,
                                                             // so that the update does not run against the old
                                                             // one.
                                                             context_.activity->setWindowFocused(
                                                                 state == Qt::ApplicationActive);
                                                             sleepWake_->handleFocusChange();
                                                         })] { QObject::disconnect(connection); });
}

// Gathers the inputs for the application services and creates them, then registers the login item
// unless the user has turned it off. The update action of the notifications and bootstrapUpdates
// depend on the object made here.
void ProgramServices::registerLoginItem() {
    ApplicationServicesInputs inputs;
    inputs.mainQueue = context_.mainQueue;
    inputs.settings = &context_.settings;
    inputs.defaults = &UserDefaults::standard();
    inputs.notifications = &context_.notifications;
    inputs.inProcessLog = context_.inProcessLog;
    inputs.helper = batteryControl_.helper();
    inputs.launchAtLogin = batteryControl_.launchAtLogin();
    inputs.notifier = context_.notifier;
    inputs.pasteboard = std::make_shared<QtPasteboard>();
    inputs.urls = std::make_shared<QtUrlOpener>();
    appServices_ = makeApplicationServices(context_.paths, std::move(inputs));
    appServices_->launchAtLogin->registerAtLaunchUnlessUserDisabled(&context_.settings);
}

// Requires registerLoginItem to have run, as appServices_ is used without a check.
void ProgramServices::bootstrapUpdates() {
    appServices_->updates->bootstrap();
    context_.log.notice("User interface {} on the {} platform", context_.app.hasDisplay() ? "shown" : "headless",
                        QGuiApplication::platformName().toStdString());
}

void ProgramServices::saveSettingsAtQuit() {
    // A failed flush is logged with the settings' own description of the problem and does not hold
    // up quitting. Without a writer there is nothing to flush.
    if (settingsWriter_ && !settingsWriter_->flush()) {
        context_.log.error("Quitting with settings that could not be saved: {}", context_.settings.saveProblem());
    }
    settingsNotices_.reset();
}

// The sources of events go first: the focus handler dereferences sleepWake_, so it must be
// disconnected before that is released. The coordinator then does its final flushes and stops the
// MCP server, which therefore must still exist. If it was never created, that step is skipped.
void ProgramServices::stopSleepWake() {
    focus_.reset();
    sleepNotifier_.reset();
    if (sleepWake_) sleepWake_->applicationWillTerminate();
    sleepWake_.reset();
}

void ProgramServices::stopAnsweringNotifications() {
    // The notifier lets go of the responder before this object drops its own reference.
    if (context_.notifier) context_.notifier->setDelegate({});
    notificationResponder_.reset();
}

// Must follow stopSleepWake, whose coordinator calls mcpServer_ through this object. Releasing
// appServices_ also turns a late update action into a no-op.
void ProgramServices::stopServers() {
    mcpServer_.reset();
    appServices_.reset();
}

}  // namespace pelmox
