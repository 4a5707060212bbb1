#include "App/AppDelegate.h"

#include <QCoreApplication>

#include <ostream>

#include "App/AppContext.h"
#include "App/AppWindows.h"
#include "App/BatteryControlServices.h"
#include "App/LaunchSequence.h"
#include "App/Lifecycle/ApplicationActivity.h"
#include "App/ProgramServices.h"
#include "App/Qt/QtAlerts.h"
#include "App/Qt/QtApplicationActivation.h"
#include "App/ReadingServices.h"
#include "App/SimulatedMacServices.h"
#include "App/Wiring/ApplicationServices.h"
#include "App/Wiring/RuleEngines.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/SingleInstance.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/System/CommandLine.h"
#include "ViewModels/Settings/SettingsPanelServices.h"

namespace pelmox {

AppDelegate::AppDelegate(PelmoxApp& app, NotificationCenter& notifications, std::shared_ptr<MainQueue> mainQueue,
                         Paths paths, std::shared_ptr<InProcessLogStore> inProcessLog)
    : context_(std::make_unique<AppContext>(app, notifications, std::move(mainQueue), std::move(paths),
                                            std::move(inProcessLog))),
      mac_(std::make_unique<SimulatedMacServices>(*context_)),
      readings_(std::make_unique<ReadingServices>(*context_, *mac_)),
      batteryControl_(std::make_unique<BatteryControlServices>(*context_, *mac_, *readings_)),
      services_(std::make_unique<ProgramServices>(*context_, *mac_, *readings_, *batteryControl_)),
      windows_(std::make_unique<AppWindows>(*context_, *mac_, *readings_, *batteryControl_, *services_)) {}

// The owners then go in the reverse order of their making, each before what it was made from.
AppDelegate::~AppDelegate() { terminate(); }

AppDelegate::Launch AppDelegate::launch(std::ostream& terminal) {
    if (!mac_->open()) return Launch::failed;
    if (!mac_->passesAppleSiliconGate()) return Launch::refused;
    LaunchSequence sequence(context_->log);
    auto copy = CopyCheck::onlyCopy;
    sequence.addGate("single instance", [this, &copy, &terminal] {
        copy = checkOnlyCopy(terminal);
        if (copy != CopyCheck::onlyCopy) return LaunchSequence::Next::stop;
        // Only the one running copy says where its logs go and asks the desktop for anything.
        const auto& paths = context_->paths;
        terminal << versionLine("Pelmox") << ": logs in " << paths.logDir().string() << ", settings in "
                 << paths.defaultsFile().string() << std::endl;
        context_->makeNotifier();
        return LaunchSequence::Next::proceed;
    });
    addLaunchSteps(sequence);
    sequence.run();
    switch (copy) {
        case CopyCheck::onlyCopy: return Launch::running;
        case CopyCheck::secondCopy: return Launch::secondCopy;
        case CopyCheck::cannotTell: return Launch::refused;
    }
    return Launch::running;
}

void AppDelegate::addLaunchSteps(LaunchSequence& launch) {
    auto& mac = *mac_;
    auto& readings = *readings_;
    auto& battery = *batteryControl_;
    auto& services = *services_;
    auto& windows = *windows_;
    const auto updatePollingState = [&windows] { windows.updatePollingState(); };
    launch.add("settings saving", [&services] { services.keepSettingsSaved(); });
    launch.add("Mac model warm-up", [&mac] { mac.warmUpMacModel(); });
    launch.add("menu bar and Dock visibility", [&windows] { windows.applyStoredVisibility(); });
    launch.add("view model", [&readings] { readings.makeViewModel(); });
    launch.add("history database and power monitor", [&readings] { readings.openHistoryAndPowerMonitor(); });
    launch.add("charge gate reader", [&battery] { battery.makeChargeGateReader(); });
    launch.add("conflict detector", [&battery] { battery.makeConflictDetector(); });
    launch.add("helper manager", [&battery, &windows] {
        battery.startHelperManager();
        windows.settingsPanelServices()->helper = battery.helper();
    });
    launch.add("force discharge follows the helper", [&battery] { battery.followForceDischarge(); });
    launch.add("charge limit inferrer", [&battery] { battery.makeChargeLimitInferrer(); });
    launch.add("status item", [&windows] { windows.makeStatusBarIfShown(); });
    launch.add("calibration detector", [&battery] { battery.makeCalibrationDetector(); });
    launch.add("dashboard window controller", [&windows] { windows.makeDashboardController(); });
    launch.add("visibility follows the settings", [&windows] { windows.followVisibilitySettings(); });
    launch.add("sandbox and developer mode", [&readings] { readings.makeSandboxSwitch(); });
    launch.add("calendar service", [&battery, &windows] {
        battery.makeRuleEngines();
        const auto& panel = windows.settingsPanelServices();
        panel->calendar = battery.ruleEngines().calendar()->store();
        panel->requestNotificationPermission = [rules = battery.ruleEngines().lowPower()] {
            rules->requestAuthorizationIfNeeded();
        };
    });
    launch.add("carbon footprint service", [&readings] { readings.makeCarbonService(); });
    launch.add("MCP server", [&services] { services.startMCPServer(); });
    launch.add("habit grade service", [&readings] { readings.makeHabitService(); });
    launch.add("low-power rules reach the helper", [&battery] { battery.connectLowPowerRules(); });
    launch.add("top-off rules", [&battery] { battery.startTopOffRules(); });
    launch.add("navigation requests", [&windows] { windows.followNavigationRequests(); });
    launch.add("notification delegate", [&services] { services.answerNotifications(); });
    launch.add("helper auto-enable", [&battery] { battery.scheduleHelperAutoEnable(); });
    launch.add("history pruning and maintenance timer", [&readings] { readings.pruneHistory(); });
    launch.add("database corruption alert", [&readings] { readings.followDatabaseCorruption(); });
    launch.add("reading sink",
               [&readings, &battery] { readings.makeReadingSink(battery.chargeLimit(), battery.ruleEngines()); });
    launch.add("sleep, wake and focus observers",
               [&services, updatePollingState] { services.observeSleepWakeAndFocus(updatePollingState); });
    launch.add("power monitor start and polling state",
               [&readings, updatePollingState] { readings.startPowerMonitor(updatePollingState); });
    launch.add("history preload", [&readings] { readings.preloadHistory(); });
    launch.add("launch at login", [&services, &windows] {
        services.registerLoginItem();
        const auto& application = *services.applicationServices();
        const auto& panel = windows.settingsPanelServices();
        panel->updates = application.updates;
        panel->diagnostics = application.diagnostics;
        panel->uninstall = application.uninstall;
    });
    launch.add("onboarding marked complete", [&windows] { windows.markOnboardingComplete(); });
    launch.add("dashboard at launch", [&windows] { windows.openDashboardIfAsked(); });
    launch.add("within a person's reach", [&windows] { windows.keepWithinReach(); });
    launch.add("software update bootstrap", [&services] { services.bootstrapUpdates(); });
    launch.add("welcome popup", [&windows] { windows.maybeShowWelcomePopup(); });
}

AppDelegate::CopyCheck AppDelegate::checkOnlyCopy(std::ostream& terminal) {
    const auto folder = context_->paths.runtimeDir / "Pelmox";
    auto claim = SingleInstance::claim(folder, [raise = context_->onMain([this] { comeToFront(); })] { raise(); });
    if (claim.instance) {
        singleInstance_ = std::move(claim.instance);
        return CopyCheck::onlyCopy;
    }
    const auto& log = context_->log;
    if (!claim.anotherIsRunning) {
        // Running on would let two copies record into one history.
        log.fault("cannot tell whether another copy of Pelmox runs: {} — Pelmox does not start", claim.problem);
        context_->alerts->show(SingleInstance::refusal(claim.problem), [](std::size_t) { QCoreApplication::exit(1); });
        return CopyCheck::cannotTell;
    }
    std::string problem;
    if (SingleInstance::askRunningCopyToRaise(folder, SingleInstance::clientTimeout, &problem)) {
        constexpr const char* raised = "Pelmox already runs; it was asked to come to the front";
        log.notice(raised);
        terminal << raised << "." << std::endl;
    } else {
        log.error("Pelmox already runs and could not be asked to come to the front: {}", problem);
        terminal << "Pelmox already runs, but could not be asked to come to the front: " << problem << std::endl;
    }
    return CopyCheck::secondCopy;
}

void AppDelegate::comeToFront() {
    context_->log.info("another copy asked this one to come to the front");
    context_->activation->activate();
    context_->activity->reopened();
    windows_->showDashboard();
}

void AppDelegate::terminate() {
    if (terminated_) return;
    terminated_ = true;
    context_->stopPostedWork();
    singleInstance_.reset();
    services_->saveSettingsAtQuit();
    if (!readings_->started()) return;
    context_->log.notice("Pelmox stopping");
    services_->stopSleepWake();
    windows_->closeWelcomePopup();
    services_->stopAnsweringNotifications();
    batteryControl_->stopAutomation();
    readings_->stopSideWork();
    windows_->tearDown();
    services_->stopServers();
    if (context_->inProcessLog) context_->inProcessLog->uninstall();
    batteryControl_->stopHelper();
    readings_->stopMonitor();
    batteryControl_->stopRules();
    readings_->close();
}

}  // namespace pelmox
