/*
 * Builds the machine in layers, each needing the one before. open() makes the simulated Mac, then
 * the readers over it, and keeps the system info and power sources those readers hold. The silicon
 * gate and warmUpMacModel() both use what open() stored, so they come after it returned true. The
 * availability functions copy the model service's pointer when they are made, so they are taken
 * only after warmUpMacModel(); one made earlier would keep a null pointer for good.
 */
#include "App/SimulatedMacServices.h"

#include <QCoreApplication>

#include "App/AppContext.h"
#include "App/Qt/QtAlerts.h"
#include "App/Qt/QtPasteboard.h"
#include "App/Wiring/AppleSiliconGate.h"
#include "App/Wiring/SimulatedMacReaders.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/MacModelService.h"

namespace pelmox {

SimulatedMacServices::SimulatedMacServices(AppContext& context) : context_(context) {}

SimulatedMacServices::~SimulatedMacServices() = default;

bool SimulatedMacServices::open() {
    try {
        SimulatedMac::Options macOptions;
        macOptions.controllerDirectory = context_.paths.simulatedSmcDir;
        // Asleep while idle instead of looking at the folder every second.
        macOptions.watchMode = SimulatedWatchMode::onEvents;
        mac_ = SimulatedMac::open(context_.paths.simulatedMacDir, Clock::system(), macOptions);
    } catch (const std::exception& error) {
        // An exception while opening the Mac ends here as a logged fault and a false result, with
        // the readers and sources still null.
        context_.log.fault("Pelmox cannot start: {}", error.what());
        return false;
    }
    readers_ = std::make_unique<SimulatedMacReaders>(SimulatedMacReaders::open(mac_, mac_->clock()));
    bluetoothBatteries_ = std::make_shared<BluetoothBatteryService>(readers_->registry, mac_->clock());
    systemInfo_ = readers_->systemInfo;
    powerSources_ = readers_->powerSources;
    return true;
}

bool SimulatedMacServices::passesAppleSiliconGate() {
    context_.log.debug("launch step: Apple silicon gate");
    if (AppleSiliconGate::isAppleSilicon(*systemInfo_)) return true;
    context_.log.fault("Pelmox requires an Apple Silicon Mac");
    // False only stops the launch; quitting itself waits for the alert's button callback.
    AppleSiliconGate::refuse(*context_.alerts, *context_.urls, [] { QCoreApplication::quit(); });
    return false;
}

void SimulatedMacServices::warmUpMacModel() {
    macModels_ = std::make_shared<MacModelService>(systemInfo_, powerSources_);
    // The detection may run the system profiler; launch does not wait for it.
    warmUpQueue_ = std::make_unique<SerialQueue>("com.pelmox.app.macModel");
    // The task holds its own reference to the service, so the service lasts until the detection
    // has finished. The result is dropped here.
    warmUpQueue_->async([models = macModels_] { models->current(); });
}

std::function<BatteryControlAvailability()> SimulatedMacServices::batteryControlAvailability() const {
    // Captures the two shared pointers and not `this`, so the function may outlive this object.
    return [models = macModels_, system = systemInfo_] { return currentBatteryControlAvailability(*models, *system); };
}

std::function<bool()> SimulatedMacServices::batteryControlAvailableCheck() const {
    // Every answer other than `available` becomes false, so callers who need the reason use
    // batteryControlAvailability().
    return [availability = batteryControlAvailability()] {
        return availability() == BatteryControlAvailability::available;
    };
}

std::function<ChargeLimitAvailability()> SimulatedMacServices::chargeLimitAvailability() const {
    return [models = macModels_, system = systemInfo_] { return currentChargeLimitAvailability(*models, *system); };
}

}  // namespace pelmox
