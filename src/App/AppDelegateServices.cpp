/*
 * Connects the finished parts of the application to the outside: commands for the MCP server, the
 * system's sleep, wake and focus changes, and the services behind the settings panel. Each step
 * fills a bundle of pointers and callbacks from members set earlier in the launch and hands it to
 * the object that does the work, so the order matters: the MCP switch is made before sleep and
 * wake are observed, and registerLoginItem before bootstrapUpdates. Sleep events travel from the
 * simulated Mac through the notifier and the shared notification center to the coordinator, which
 * acts through its callbacks.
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
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Drawing/QtScreenInfo.h"

// Launch steps of the application's services: the MCP server, sleep and wake, launch at login,
// diagnostics and software updates.
namespace pelmox {

// Needs the helper, rule engines, model service, display probe and carbon service to be set,
// because their pointers are copied here.
void AppDelegate::startMCPServer() {
    // The battery tools go through the helper manager; the automation tools report the rule
    // engines' calendar and location permissions.
    BatteryControlCommandService::Environment battery;
    battery.mainQueue = mainQueue_;
    battery.clock = mac_->clock();
    battery.settings = &settings_;
    battery.helper = helper_;
    // Worked out at each request from the model and system info, so the answer is not frozen at
    // the moment of launch.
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
    // Takes the view model by reference, so viewModel_ has to outlive the command service. The
    // battery bundle is moved and must not be used after this line.
    environment.commands = BatteryControlCommandService::create(*viewModel_, std::move(battery));
    mcpServer_ = std::make_unique<MCPServerSwitch>(*viewModel_, carbonService_, settings_, environment);
    // The coordinator's updateMCPServerState callback calls the same method again, so applying has
    // to stand being repeated.
    mcpServer_->apply();
}

// Runs once the monitor, history, energy attribution and maintenance exist: most callbacks copy
// these pointers now, and a member set later would be missed.
void AppDelegate::observeSleepWakeAndFocus() {
    SleepWakeCoordinator::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    environment.database = database_;
    // Both trackers are flushed in one callback, so process and agent energy collected so far is
    // handed on together.
    environment.flushEnergy = [processes = attribution_.processes, agents = attribution_.agents] {
        processes->flush();
        agents->flush();
    };
    environment.stopMonitor = [monitor = powerMonitor_] { monitor->stop(); };
    environment.resumeMonitor = [monitor = powerMonitor_] { monitor->resumeAfterWake(); };
    // Goes through this, because mcpServer_ has a single owner and cannot be copied into the
    // callback. The delegate therefore has to outlive the coordinator's calls.
    environment.stopMCPServer = [this] { mcpServer_->stop(); };
    environment.updateMCPServerState = [this] { mcpServer_->apply(); };
    environment.runDailyDatabaseMaintenanceIfNeeded = [maintenance = maintenance_](WallTime now) {
        maintenance->runDailyDatabaseMaintenanceIfNeeded(now);
    };
    environment.invalidateMaintenanceTimer = [maintenance = maintenance_] { maintenance->invalidateTimer(); };
    environment.updatePollingState = [this] { updatePollingState(); };
    // The writer is optional, and without one there is nothing to flush. The pointer is copied
    // here, so it has to be set before this step to be of use.
    environment.flushSettings = [writer = settingsWriter_] {
        if (writer) writer->flush();
    };
    sleepWake_ = std::make_shared<SleepWakeCoordinator>(std::move(environment));
    // Listening starts before the notifier below does, so a sleep reported right at its start
    // still reaches the coordinator.
    sleepWake_->observe(NotificationCenter::shared());
    // The simulated Mac's "system.asleep" is the system's sleep; its wake also reaches the rule
    // engines and the conflict detector as the workspace's did-wake notification.
    sleepNotifier_ = std::make_unique<WorkspaceSleepNotifier>(SimulatedMachinePowerEvents::create(mac_, mainQueue_),
                                                              NotificationCenter::shared());
    sleepNotifier_->start();
    // Wrapped in a Subscription, so the Qt connection is cut together with the delegate's other
    // subscriptions. With qApp as the context object, the lambda runs on the application's thread.
    cancellables_.push_back(Subscription([connection = QObject::connect(
                                              qApp, &QGuiApplication::applicationStateChanged, qApp,
                                              [weak = std::weak_ptr(self_)](Qt::ApplicationState state) {
                                                  // self_ is a shared cell that leads to the delegate,
                                                  // hence the two dereferences below. Holding the lock
                                                  // keeps the cell, not the delegate; once the cell is
                                                  // released, a late signal does nothing. Only
                                                  // ApplicationActive counts as focused, so inactive,
                                                  // hidden and suspended all give false, and the
                                                  // activity learns this before the coordinator
                                                  // reacts.
                                                  const auto self = weak.lock();
                                                  if (!self) return;
                                                  (**self).activity_->setWindowFocused(state == Qt::ApplicationActive);
                                                  (**self).sleepWake_->handleFocusChange();
                                              })] { QObject::disconnect(connection); }));
}

// Makes all the application services, not just the login item, so it has to run before
// bootstrapUpdates and before the settings panel needs them.
void AppDelegate::registerLoginItem() {
    ApplicationServicesInputs inputs;
    inputs.mainQueue = mainQueue_;
    inputs.settings = &settings_;
    inputs.defaults = &UserDefaults::standard();
    inputs.notifications = &NotificationCenter::shared();
    inputs.inProcessLog = inProcessLog_;
    inputs.helper = helper_;
    inputs.launchAtLogin = launchAtLogin_;
    inputs.notifier = notifier_;
    inputs.pasteboard = std::make_shared<QtPasteboard>();
    inputs.urls = std::make_shared<QtUrlOpener>();
    // The inputs are moved in and are spent afterwards; from here on the services are reached
    // through appServices_.
    appServices_ = makeApplicationServices(paths_, std::move(inputs));
    // The panel gets the same objects the application holds, so an update check or a diagnostics
    // run started there acts on the one shared service.
    settingsPanelServices()->updates = appServices_->updates;
    settingsPanelServices()->diagnostics = appServices_->diagnostics;
    settingsPanelServices()->uninstall = appServices_->uninstall;
    appServices_->launchAtLogin->registerAtLaunchUnlessUserDisabled(&settings_);
}

// Uses appServices_ unchecked, so registerLoginItem must have run.
void AppDelegate::bootstrapUpdates() {
    appServices_->updates->bootstrap();
    // Without a display the line reads "User interface headless on the" followed by the name of
    // the Qt platform plugin in use, which shows in a log why no window appeared.
    log_.notice("User interface {} on the {} platform", app_.hasDisplay() ? "shown" : "headless",
                QGuiApplication::platformName().toStdString());
}

}  // namespace pelmox
