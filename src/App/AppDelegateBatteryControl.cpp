/*
 * Builds the battery-control side of the application and connects it to the settings, the power
 * monitor and the rules. The steps pass objects along through members: chargeLimit_ comes first,
 * the helper manager reads its conflict report, the automation is built around the helper, and the
 * rule engines feed their top-offs to the automation. Closures given to longer-lived objects
 * capture shared or weak references to what they need, or go through onMain(), so most of them do
 * not depend on the delegate still being there.
 */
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
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Desktop/FileBundleInfo.h"
#include "Platform/Desktop/WorkspaceSleepNotifier.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Hardware/BootToken.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/PowerManagement/DisplayChangeNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedAppLaunches.h"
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
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Drawing/QtScreenInfo.h"
#include "Views/LoginItems/LoginItemsWindow.h"

// Launch steps of battery control: the outside view of the system's charge control, the helper
// manager, the battery-control automation and the rule engines.
namespace pelmox {

// Creates chargeLimit_, which the steps for the conflict detector, the helper manager, the
// inferrer and the calibration detector use without a null check.
void AppDelegate::makeChargeGateReader() {
    chargeLimit_ = std::make_unique<ChargeLimitServices>(mac_, mainQueue_);
    chargeLimit_->makeGateReader();
}

void AppDelegate::makeConflictDetector() { chargeLimit_->makeConflictDetector(); }

// Collects what the helper manager needs from the rest of the program, builds it for the platform
// found under the paths, and publishes it to the settings panel. The conflict detector must exist
// by now, because configure() below takes a weak reference to it.
void AppDelegate::startHelperManager() {
    const auto clock = mac_->clock();
    auto& notifications = NotificationCenter::shared();
    HelperManagerInputs inputs;
    inputs.batteryControlAvailable = batteryControlAvailableCheck();
    // The preferences object lives in the closure, and the limit is read at each call, so a change
    // in the system setting is seen without rebuilding the inputs.
    inputs.macOSChargeLimit = [preferences = std::make_shared<SimulatedSystemPreferences>(mac_)] {
        return ChargeLimitConflictDetector::currentMacOSChargeLimit(*preferences);
    };
    inputs.applications = std::make_shared<SimulatedAppLocator>(mac_);
    // Wrapped in onMain(), so a request that arrives during quitting opens no window.
    inputs.openLoginItemsSettings = onMain([](AppDelegate& delegate) { delegate.openLoginItems(); });
    inputs.displays = std::make_shared<SimulatedExternalDisplay>(mac_);
    displayProbe_ = inputs.displays;
    // Enabling battery control turns the login item on: the XDG autostart entry.
    launchAtLogin_ = std::make_shared<LaunchAtLoginManager>(LaunchAtLoginManager::forCurrentProcess(paths_),
                                                            &UserDefaults::standard());
    inputs.loginItem = launchAtLogin_;
    const auto platform = SimulatedHelperPlatform::forPaths(paths_);
    // Kept for openLoginItems(), whose window reads and changes the registration through this same
    // service.
    helperService_ = platform.service;
    log_.notice("battery control through the {}", platform.systemSocket ? "system helper daemon at " +
                                                                              platform.systemSocket->string()
                                                                        : std::string("development helper daemon"));
    // inputs is passed without a move because inputs.displays is used again below for the display
    // notifier.
    helper_ = makeHelperManager(platform, inputs, mainQueue_, clock, settings_, notifications);
    // The weak reference lets the detector go away while the manager still holds this callback;
    // the answer is then no report. Taken from an empty pointer it would stay empty for good, and
    // no conflict would ever be reported.
    helper_->configure([detector = std::weak_ptr(chargeLimit_->conflicts)]() -> std::optional<ConflictReport> {
        if (auto current = detector.lock()) return current->report();
        return std::nullopt;
    });
    HelperManager::setShared(helper_);
    settingsPanelServices()->helper = helper_;
    displays_ = DisplayChangeNotifier::start(inputs.displays, clock, mainQueue_, notifications,
                                             HelperManager::applicationDidChangeScreenParameters);
    log_.info("Helper {}, daemon {}", describe(helper_->status.get()), describe(helper_->rawDaemonStatus.get()));
    // The callback uses this, so the subscription is kept in cancellables_, which terminate()
    // clears while the delegate still exists.
    cancellables_.push_back(helper_->status.subscribe(
        [this](const HelperStatus& status) { log_.notice("helper status: {}", describe(status)); }));
}

// Tells the power monitor about force discharge only when the value changes, since the helper
// state can be published again for other reasons. For the states none, inactive, active, active
// the monitor hears false, nothing, true, nothing.
void AppDelegate::followForceDischarge() {
    // Starts empty instead of false: an empty optional is unequal to both values, so the first
    // state received is passed on even when it is inactive.
    auto last = std::make_shared<std::optional<bool>>();
    cancellables_.push_back(helper_->helperState.subscribeAndReceive(
        [monitor = powerMonitor_, last](const std::optional<HelperState>& state) {
            // No helper state counts as no force discharge, so losing the state also switches the
            // monitor back.
            const bool active = state && state->forceDischargeActive;
            if (*last == active) return;
            *last = active;
            monitor->setForceDischargeActive(active);
        }));
}

void AppDelegate::makeChargeLimitInferrer() { chargeLimit_->makeInferrer(powerSources_); }

// Makes the calibration detector and then the automation that follows it. The helper manager and
// the notifier are copied into the environment here, so both must already exist; replacing the
// members later would not reach the automation.
void AppDelegate::makeCalibrationDetector() {
    chargeLimit_->makeCalibrationDetector(settings_);
    chargeLimit_->logChanges();
    BatteryControlAutomation::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    environment.notifier = notifier_;
    environment.settings = &settings_;
    environment.helper = helper_;
    // These recovery closures share ownership of the helper manager, so it stays alive as long as
    // the automation does.
    environment.recovery.status = [helper = helper_] { return helper->status.get(); };
    environment.recovery.enableAutomatically = [helper = helper_] { return helper->enable(false); };
    environment.recovery.resetHelper = [helper = helper_] { return helper->resetHelper(); };
    environment.recovery.openLoginItemsSettings = onMain([](AppDelegate& delegate) { delegate.openLoginItems(); });
    // Read at each call, so the automation sees the sandbox being switched on or off while the
    // program runs.
    environment.sandboxEnabled = [] { return SandboxConfig::shared()->values().enabled; };
    batteryAutomation_ = std::make_shared<BatteryControlAutomation>(std::move(environment));
    // calibrationFires belongs to the detector made at the top of this step, so the two cannot
    // change places.
    batteryAutomation_->followCalibration(chargeLimit_->calibration->calibrationFires);
}

void AppDelegate::makeCalendarService() {
    // The application rules hear of the applications the simulated Mac's workspace starts.
    auto launches = SimulatedAppLaunches::start(mac_, DesktopEntries::applicationFolders(paths_), backgroundPool_);
    // Creates the engines that connectLowPowerRules() and startTopOffRules() dereference unchecked
    // in later steps.
    ruleEngines_ =
        std::make_unique<RuleEngines>(mac_, mainQueue_, settings_, UserDefaults::standard(), notifier_, std::move(launches));
    settingsPanelServices()->calendar = ruleEngines_->calendar()->store();
    // Only stores the request: the rules ask for permission when the settings panel calls this,
    // not at launch.
    settingsPanelServices()->requestNotificationPermission = [rules = ruleEngines_->lowPower()] {
        rules->requestAuthorizationIfNeeded();
    };
}

void AppDelegate::connectLowPowerRules() { ruleEngines_->lowPower()->setHelper(helper_); }

// The engine is started first, then the automation subscribes to its top-offs; batteryAutomation_
// comes from the calibration step.
void AppDelegate::startTopOffRules() {
    ruleEngines_->startTopOff();
    batteryAutomation_->followTopOffs(ruleEngines_->topOff()->topOffFires);
}

// Brings the helper back when battery control was on; only once the person went through the
// onboarding, and only on a Mac where battery control works.
void AppDelegate::scheduleHelperAutoEnable() {
    // One snapshot serves both flags below, so they come from the same state of the settings.
    const PelmoxSettings current = settings_.settings.get();
    const bool available =
        currentBatteryControlAvailability(*macModels_, *systemInfo_) == BatteryControlAvailability::available;
    // All three must hold: with battery control on but onboarding unfinished, for example, nothing
    // is scheduled.
    if (current.batteryControlEnabled && current.hasCompletedOnboarding && available) {
        batteryAutomation_->scheduleAutoEnableWhenReady();
    }
}

// The simulated system's Login Items window, where the person allows the helper: its switch
// changes the registration as `pelmox-probe helper approve` does, and the helper manager looks
// at the registration at once and connects. Headless there is no window to show.
void AppDelegate::openLoginItems() {
    if (!app_.hasDisplay()) {
        log_.info("Login Items cannot be shown without a display: allow the helper with pelmox-probe helper approve");
        return;
    }
    // Built at the first request and reused afterwards, so asking again opens the same window
    // instead of a second one.
    if (!loginItems_) {
        LoginItemsModel::Registration registration;
        registration.status = [service = helperService_] { return service->status(); };
        registration.setAllowed = [service = helperService_](bool allowed) { service->setApproved(allowed); };
        // The weak reference keeps the window from holding the helper manager alive. The poll is
        // started on the main queue after a change of the switch, so the manager need not wait for
        // a later look at the registration.
        registration.afterChange = [weak = std::weak_ptr(helper_), queue = mainQueue_] {
            spawnOnMain(queue, HelperManager::approvalPollTick(weak));
        };
        loginItems_ = std::make_unique<LoginItemsWindow>(std::move(registration));
    }
    loginItems_->open();
}

// Whether this Mac can run battery control (model, battery, system version), asked afresh each time.
std::function<bool()> AppDelegate::batteryControlAvailableCheck() const {
    // Captures the two readers instead of this, since the helper manager keeps the check and may
    // call it whenever it likes.
    return [models = macModels_, system = systemInfo_] {
        return currentBatteryControlAvailability(*models, *system) == BatteryControlAvailability::available;
    };
}

}  // namespace pelmox
