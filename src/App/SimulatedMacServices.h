#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/SerialQueue.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"

namespace pelmox {

struct AppContext;
class BluetoothBatteryService;
class MacModelService;
class SimulatedMac;
struct SimulatedMacReaders;
class SimulatedPowerSources;
class SimulatedSystemInfo;

// The simulated Mac the program runs on and what it reads from it: the machine itself, its
// registry's readers, the Bluetooth batteries and the Mac model, whose detection warms up on a
// queue of its own. Opened first at launch and closed last. Main thread only.
class SimulatedMacServices {
public:
    explicit SimulatedMacServices(AppContext& context);
    ~SimulatedMacServices();
    SimulatedMacServices(const SimulatedMacServices&) = delete;
    SimulatedMacServices& operator=(const SimulatedMacServices&) = delete;

    // Opens the simulated Mac and its readers; false, logged as a fault, when it cannot.
    bool open();
    // True on Apple silicon; otherwise shows the refusal, which quits.
    bool passesAppleSiliconGate();
    // Starts the Mac model's detection without waiting for it.
    void warmUpMacModel();

    // Whether this Mac can run battery control (model, battery, system version), and whether
    // it can hold a charge limit, asked afresh each time. After warmUpMacModel().
    std::function<BatteryControlAvailability()> batteryControlAvailability() const;
    std::function<bool()> batteryControlAvailableCheck() const;
    std::function<ChargeLimitAvailability()> chargeLimitAvailability() const;

    const std::shared_ptr<SimulatedMac>& mac() const { return mac_; }
    SimulatedMacReaders& readers() const { return *readers_; }
    const std::shared_ptr<SimulatedSystemInfo>& systemInfo() const { return systemInfo_; }
    const std::shared_ptr<SimulatedPowerSources>& powerSources() const { return powerSources_; }
    const std::shared_ptr<BluetoothBatteryService>& bluetoothBatteries() const { return bluetoothBatteries_; }
    const std::shared_ptr<MacModelService>& macModels() const { return macModels_; }

private:
    AppContext& context_;
    std::shared_ptr<SimulatedMac> mac_;
    std::unique_ptr<SimulatedMacReaders> readers_;
    std::shared_ptr<SimulatedSystemInfo> systemInfo_;
    std::shared_ptr<SimulatedPowerSources> powerSources_;
    std::shared_ptr<BluetoothBatteryService> bluetoothBatteries_;
    std::shared_ptr<MacModelService> macModels_;
    std::unique_ptr<SerialQueue> warmUpQueue_;
};

}  // namespace pelmox
