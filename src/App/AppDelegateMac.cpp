/*
 * Opens the simulated Mac with its readers, stops the launch on a machine without Apple silicon,
 * lets one copy run at a time and starts the Mac model detection in the background.
 * openSimulatedMac has to succeed first: it fills mac_, systemInfo_ and powerSources_, which the
 * gate and the model detection use. The gate and the copy check only report their outcome and
 * arrange the quit or message, so the caller has to end the launch on a refusal. The copy that
 * holds the claim is later called back through onMain into comeToFront when another copy starts.
 */
#include "App/Lifecycle/ApplicationActivity.h"
#include "App/AppDelegate.h"

#include <QGuiApplication>

#include <ostream>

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
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Drawing/QtScreenInfo.h"

// Launch steps of the simulated Mac: opening it, the Apple-silicon gate, the single running
// copy and the Mac model.
namespace pelmox {

// Gives false when opening throws a std::exception, and then readers_, systemInfo_ and
// powerSources_ stay unset, so no later launch step may run. The readers are built after the try
// block, so an exception of theirs is passed on to the caller.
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
    // Shares the readers' registry and the simulated Mac's clock, so the Bluetooth figures come
    // from the same machine and the same time as the other readings.
    bluetoothBatteries_ = std::make_shared<BluetoothBatteryService>(readers_->registry, mac_->clock());
    systemInfo_ = readers_->systemInfo;
    powerSources_ = readers_->powerSources;
    return true;
}

// Needs systemInfo_ as well as alerts_ and urls_. The quit is handed to the refusal as a callback,
// so false must still stop the remaining launch steps.
bool AppDelegate::passesAppleSiliconGate() {
    log_.debug("launch step: Apple silicon gate");
    if (AppleSiliconGate::isAppleSilicon(*systemInfo_)) return true;
    log_.fault("Pelmox requires an Apple Silicon Mac");
    AppleSiliconGate::refuse(*alerts_, *urls_, [] { QCoreApplication::quit(); });
    return false;
}

// Three outcomes: a claimed instance gives onlyCopy; no instance and no other copy seen gives
// cannotTell, with an alert; another copy running gives secondCopy, whether or not it could be
// asked to come forward.
AppDelegate::CopyCheck AppDelegate::checkOnlyCopy(std::ostream& terminal) {
    const auto folder = paths_.runtimeDir / "Pelmox";
    // The handler reaches the delegate through onMain, which passes it in as an argument, so the
    // claim holds no pointer to this object itself.
    auto claim = SingleInstance::claim(folder, [raise = onMain([](AppDelegate& delegate) {
                                                    delegate.comeToFront();
                                                })] { raise(); });
    if (claim.instance) {
        // Moved into a member because the claim has to last as long as the application, not just
        // until this method returns.
        singleInstance_ = std::move(claim.instance);
        return CopyCheck::onlyCopy;
    }
    if (!claim.anotherIsRunning) {
        // Running on would let two copies record into one history.
        log_.fault("cannot tell whether another copy of Pelmox runs: {} — Pelmox does not start", claim.problem);
        // The exit waits for the alert's callback, so the user can read the reason first; status 1
        // marks the launch as failed.
        alerts_->show(SingleInstance::refusal(claim.problem), [](std::size_t) { QCoreApplication::exit(1); });
        return CopyCheck::cannotTell;
    }
    std::string problem;
    // The folder has to be the one used for the claim above, since that is where the running copy
    // can be reached. The problem text is used only in the failure branch.
    if (SingleInstance::askRunningCopyToRaise(folder, SingleInstance::clientTimeout, &problem)) {
        constexpr const char* raised = "Pelmox already runs; it was asked to come to the front";
        log_.notice(raised);
        terminal << raised << "." << std::endl;
    } else {
        log_.error("Pelmox already runs and could not be asked to come to the front: {}", problem);
        terminal << "Pelmox already runs, but could not be asked to come to the front: " << problem << std::endl;
    }
    return CopyCheck::secondCopy;
}

// The reopen of the application: the dashboard comes to the front, or is built.
void AppDelegate::comeToFront() {
    log_.info("another copy asked this one to come to the front");
    activation_->activate();
    activity_->reopened();
    showDashboard();
}

void AppDelegate::warmUpMacModel() {
    macModels_ = std::make_shared<MacModelService>(systemInfo_, powerSources_);
    // The detection may run the system profiler; launch does not wait for it.
    warmUpQueue_ = std::make_unique<SerialQueue>("com.pelmox.app.macModel");
    // The job holds its own reference to the service, so macModels_ can be used by later steps
    // meanwhile. The result is dropped here; the call is made to get the detection under way.
    warmUpQueue_->async([models = macModels_] { models->current(); });
}

}  // namespace pelmox
