/*
 * Builds battery control in steps, each relying on objects left in members by earlier ones. The
 * charge-limit services come first, then the helper manager, which reads their conflict detector;
 * the automation needs both, and the top-off rules need the automation and the rule engines.
 * Helper state flows out through subscriptions to the log and the power monitor. The members are
 * dereferenced without null checks, so a step called too early fails. The stop methods release the
 * same objects in groups.
 */
#include "App/BatteryControlServices.h"

#include "App/AppContext.h"
#include "App/Lifecycle/BatteryControlAutomation.h"
#include "App/PelmoxApp.h"
#include "App/ReadingServices.h"
#include "App/SimulatedMacServices.h"
#include "App/Wiring/ChargeLimitServices.h"
#include "App/Wiring/RuleEngines.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/PowerManagement/DisplayChangeNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedAppLaunches.h"
#include "Platform/Simulated/Desktop/SimulatedAppLocator.h"
#include "Platform/Simulated/Desktop/SimulatedSystemPreferences.h"
#include "Platform/Simulated/PowerManagement/SimulatedExternalDisplay.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Power/PowerMonitor.h"
#include "Power/SandboxPowerProvider.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/Settings/SettingsManager.h"
#include "Views/LoginItems/LoginItemsWindow.h"

namespace pelmox {

BatteryControlServices::BatteryControlServices(AppContext& context, SimulatedMacServices& mac,
                                               ReadingServices& readings)
    : context_(context), mac_(mac), readings_(readings) {}

BatteryControlServices::~BatteryControlServices() = default;

// Creates chargeLimit_, which the conflict, inferrer and calibration steps all dereference, so
// this has to run before them.
void BatteryControlServices::makeChargeGateReader() {
    chargeLimit_ = std::make_unique<ChargeLimitServices>(mac_.mac(), context_.mainQueue, context_.notifications);
    chargeLimit_->makeGateReader();
}

void BatteryControlServices::makeConflictDetector() { chargeLimit_->makeConflictDetector(); }

void BatteryControlServices::startHelperManager() {
    const auto& mac = mac_.mac();
    // The helper manager and the display notifier both run on the simulated Mac's clock, so their
    // timing follows the simulation and not a separate system clock.
    const auto clock = mac->clock();
    HelperManagerInputs inputs;
    inputs.batteryControlAvailable = mac_.batteryControlAvailableCheck();
    // The preferences object lives inside the closure, and the limit is looked up at each call, so
    // a later change is seen without rebuilding the helper manager.
    inputs.macOSChargeLimit = [preferences = std::make_shared<SimulatedSystemPreferences>(mac)] {
        return ChargeLimitConflictDetector::currentMacOSChargeLimit(*preferences);
    };
    inputs.applications = std::make_shared<SimulatedAppLocator>(mac);
    inputs.openLoginItemsSettings = openLoginItemsLater();
    inputs.displays = std::make_shared<SimulatedExternalDisplay>(mac);
    // One probe serves the helper manager, this member and the change notifier below, so all three
    // ask the same object about displays.
    displayProbe_ = inputs.displays;
    // Enabling battery control turns the login item on: the XDG autostart entry.
    launchAtLogin_ = std::make_shared<LaunchAtLoginManager>(LaunchAtLoginManager::forCurrentProcess(context_.paths),
                                                            &UserDefaults::standard());
    inputs.loginItem = launchAtLogin_;
    const auto platform = SimulatedHelperPlatform::forPaths(context_.paths);
    helperService_ = platform.service;
    context_.log.notice("battery control through the {}",
                        platform.systemSocket ? "system helper daemon at " + platform.systemSocket->string()
                                              : std::string("development helper daemon"));
    helper_ = makeHelperManager(platform, inputs, context_.mainQueue, clock, context_.settings, context_.notifications);
    // The weak pointer is taken from `conflicts` as it stands now, so the detector has to exist
    // already. It keeps the helper from prolonging the detector's life: once chargeLimit_ and
    // other owners are gone, the answer is no report.
    helper_->configure([detector = std::weak_ptr(chargeLimit_->conflicts)]() -> std::optional<ConflictReport> {
        if (auto current = detector.lock()) return current->report();
        return std::nullopt;
    });
    // The manager is configured before it is published here, so code that reaches it through the
    // shared accessor finds the conflict source in place.
    HelperManager::setShared(helper_);
    displays_ = DisplayChangeNotifier::start(inputs.displays, clock, context_.mainQueue, context_.notifications,
                                             HelperManager::applicationDidChangeScreenParameters);
    context_.log.info("Helper {}, daemon {}", describe(helper_->status.get()), describe(helper_->rawDaemonStatus.get()));
    subscriptions_.push_back(helper_->status.subscribe(
        [log = &context_.log](const HelperStatus& status) { log->notice("helper status: {}", describe(status)); }));
}

void BatteryControlServices::followForceDischarge() {
    // Remembers the last value sent, so the monitor hears only changes. It starts empty, and an
    // empty optional equals neither true nor false, so the first state is always passed on. For
    // example, no state, inactive, active, active, no state gives the calls false, true, false. It
    // is held by pointer because the lambda is not mutable and could not assign to a captured
    // optional.
    auto last = std::make_shared<std::optional<bool>>();
    subscriptions_.push_back(helper_->helperState.subscribeAndReceive(
        [monitor = readings_.monitor(), last](const std::optional<HelperState>& state) {
            // A missing helper state counts as not discharging, so losing the state also switches
            // the monitor's flag off.
            const bool active = state && state->forceDischargeActive;
            if (*last == active) return;
            *last = active;
            monitor->setForceDischargeActive(active);
        }));
}

void BatteryControlServices::makeChargeLimitInferrer() { chargeLimit_->makeInferrer(mac_.powerSources()); }

void BatteryControlServices::makeCalibrationDetector() {
    chargeLimit_->makeCalibrationDetector(context_.settings);
    chargeLimit_->logChanges();
    BatteryControlAutomation::Environment environment;
    environment.clock = mac_.mac()->clock();
    environment.mainQueue = context_.mainQueue;
    environment.notifier = context_.notifier;
    environment.settings = &context_.settings;
    environment.helper = helper_;
    // These closures own the helper jointly, so the automation keeps it alive until
    // stopAutomation() drops the automation and any other owners let go.
    environment.recovery.status = [helper = helper_] { return helper->status.get(); };
    environment.recovery.enableAutomatically = [helper = helper_] { return helper->enable(false); };
    environment.recovery.resetHelper = [helper = helper_] { return helper->resetHelper(); };
    environment.recovery.openLoginItemsSettings = openLoginItemsLater();
    environment.sandboxEnabled = [] { return SandboxConfig::shared()->values().enabled; };
    batteryAutomation_ = std::make_shared<BatteryControlAutomation>(std::move(environment));
    // Reads `calibration` from chargeLimit_, which is why the detector is made at the top of this
    // method.
    batteryAutomation_->followCalibration(chargeLimit_->calibration->calibrationFires);
}

void BatteryControlServices::makeRuleEngines() {
    const auto& mac = mac_.mac();
    // The application rules hear of the applications the simulated Mac's workspace starts.
    auto launches =
        SimulatedAppLaunches::start(mac, DesktopEntries::applicationFolders(context_.paths), context_.backgroundPool);
    ruleEngines_ = std::make_unique<RuleEngines>(mac, context_.mainQueue, context_.settings, UserDefaults::standard(),
                                                 context_.notifier, context_.notifications, std::move(launches));
}

// Hands over helper_ as it is at this moment, so both the rule engines and the helper manager must
// have been made.
void BatteryControlServices::connectLowPowerRules() { ruleEngines_->lowPower()->setHelper(helper_); }

void BatteryControlServices::startTopOffRules() {
    ruleEngines_->startTopOff();
    batteryAutomation_->followTopOffs(ruleEngines_->topOff()->topOffFires);
}

void BatteryControlServices::scheduleHelperAutoEnable() {
    // The snapshot is kept in a local so that `current` stays valid, and both settings below are
    // read from one consistent set of values.
    const auto currentHeld = context_.settings.settings.snapshot();
    const PelmoxSettings& current = *currentHeld;
    // The first call fetches the availability check and the second runs it. It runs only when
    // battery control is on and onboarding is complete, as && stops at the first false.
    if (current.batteryControlEnabled && current.hasCompletedOnboarding && mac_.batteryControlAvailableCheck()()) {
        batteryAutomation_->scheduleAutoEnableWhenReady();
    }
}

// The simulated system's Login Items window, where the person allows the helper: its switch
// changes the registration as `pelmox-probe helper approve` does, and the helper manager looks
// at the registration at once and connects. Headless there is no window to show.
void BatteryControlServices::openLoginItems() {
    if (!context_.app.hasDisplay()) {
        context_.log.info(
            "Login Items cannot be shown without a display: allow the helper with pelmox-probe helper approve");
        return;
    }
    // The window is built once and reopened afterwards, keeping the registration callbacks it was
    // first given.
    if (!loginItems_) {
        LoginItemsModel::Registration registration;
        registration.status = [service = helperService_] { return service->status(); };
        registration.setAllowed = [service = helperService_](bool allowed) { service->setApproved(allowed); };
        // Held weakly so an existing window does not keep the helper manager alive, while the two
        // callbacks above share ownership of the service.
        registration.afterChange = [weak = std::weak_ptr(helper_), queue = context_.mainQueue] {
            spawnOnMain(queue, HelperManager::approvalPollTick(weak));
        };
        loginItems_ = std::make_unique<LoginItemsWindow>(std::move(registration));
    }
    loginItems_->open();
}

std::function<void()> BatteryControlServices::openLoginItemsLater() {
    // The callback captures plain `this`, so it must not run after this object is destroyed.
    return context_.onMain([this] { openLoginItems(); });
}

// Comes before stopHelper(), since the automation's closures hold the helper and would otherwise
// keep it alive past the reset there.
void BatteryControlServices::stopAutomation() { batteryAutomation_.reset(); }

void BatteryControlServices::stopHelper() {
    // The window goes first because its switch acts on the helper's registration. The shared
    // pointer is then cleared before this class gives up its own reference, so the accessor is no
    // longer set to a helper being shut down.
    loginItems_.reset();
    HelperManager::setShared(nullptr);
    helper_.reset();
    displays_.reset();
}

void BatteryControlServices::stopRules() {
    // The engines are released before the charge-limit services, the reverse of the order in which
    // they were made.
    ruleEngines_.reset();
    chargeLimit_.reset();
    subscriptions_.clear();
}

}  // namespace pelmox
