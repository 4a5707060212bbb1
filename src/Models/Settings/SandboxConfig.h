#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/Devices/ConnectionType.h"
#include "Models/Devices/MacModel.h"
#include "Models/Devices/USBDevice.h"
#include "Models/Settings/SandboxEnums.h"
#include "Platform/Concurrency/Published.h"

namespace pelmox {

// The made-up conditions of the developer sandbox: battery, charger, load, thermal state, Mac
// model and attached peripherals. Never stored; every launch starts from the defaults with the
// sandbox off.
//
// Threads: the sandbox panel edits it on the main thread; the sandbox provider reads one
// consistent copy per call on the poll queue. Values are not range-checked (the panel bounds
// what can be entered).
class SandboxConfig {
  public:
    struct Values {
        bool enabled = false;
        SandboxPowerSource powerSource = SandboxPowerSource::battery;
        ConnectionType connectionType = ConnectionType::thunderbolt4;
        std::int64_t adapterWatts = 96;
        double batteryPercentage = 72.0;
        double batteryHealth = 94.0;  // % of design capacity
        std::int64_t cycleCount = 187;
        double temperature = 34.5;  // °C
        SandboxLoadPreset systemLoad = SandboxLoadPreset::medium;
        std::optional<double> wattageOverride;  // W, replaces effectiveWattage() when present
        SandboxThermalState thermalState = SandboxThermalState::nominal;
        MacModel macModel = MacModel::macBookPro;
        bool externalMonitor = false;  // with a built-in USB hub
        std::string monitorName = "Studio Display";
        bool dock = false;
        std::string dockName = "CalDigit TS4";
        bool keyboard = false;
        bool mouse = false;
        bool externalDrive = false;
        bool webcam = false;
        bool networkAdapter = false;

        // W, positive into the battery: the override when present, else what the power source
        // and the load make of each other.
        double effectiveWattage() const;
        // The fake peripherals of the switches that are on, placed in a tree under the dock or
        // the monitor when one is attached.
        std::vector<USBDevice> simulatedUSBDevices() const;

        bool operator==(const Values&) const = default;
    };

    SandboxConfig() = default;
    SandboxConfig(const SandboxConfig&) = delete;
    SandboxConfig& operator=(const SandboxConfig&) = delete;

    // The process's one configuration, made on first use.
    static const std::shared_ptr<SandboxConfig>& shared();

    // One consistent copy; safe from any thread.
    Values values() const { return values_.get(); }
    // Applies `edit` and announces the result once, synchronously on the calling thread, even
    // when nothing changed.
    void update(const std::function<void(Values&)>& edit);
    void setEnabled(bool enabled);

    double effectiveWattage() const { return values().effectiveWattage(); }
    std::vector<USBDevice> simulatedUSBDevices() const { return values().simulatedUSBDevices(); }

    // Calls `observer` with the values after every later write.
    [[nodiscard]] Subscription subscribe(std::function<void(const Values&)> observer);

  private:
    Published<Values> values_;
};

}  // namespace pelmox
