#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Models/Devices/ConnectionType.h"
#include "Models/Power/BatteryDiagnostics.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerPhase.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/ThermalState.h"

namespace pelmox {

// The smoothed, published state of power and battery after one poll. A plain value; equality
// compares every field (a NaN double makes two states unequal).
struct PowerState {
    double smoothedWattage = 0;  // W, positive while charging
    double batteryPercentage = 0;
    std::optional<std::int64_t> iopsPercent;
    double batteryHealth = 0;  // %
    std::int64_t cycleCount = 0;
    std::optional<std::string> batterySerial;
    double temperature_C = 0;
    bool isCharging = false;
    bool externalConnected = false;
    bool fullyCharged = false;
    bool batteryInstalled = false;
    std::optional<std::int64_t> timeRemaining_min;
    std::optional<std::int64_t> adapterWatts;
    std::optional<double> adapterActualWatts;
    PowerPhase phase = PowerPhase::draining;
    WallTime timestamp{};
    std::int64_t voltage_mV = 0;
    std::int64_t instantAmperage_mA = 0;
    std::int64_t currentCapacity_mAh = 0;
    std::int64_t maxCapacity_mAh = 0;
    std::int64_t designCapacity_mAh = 0;
    std::optional<std::int64_t> adapterCurrent_mA;
    std::optional<std::int64_t> adapterVoltage_mV;
    std::optional<double> systemPowerIn_W;
    std::optional<double> systemLoad_W;
    std::optional<std::int64_t> systemCurrentIn_mA;
    std::optional<std::int64_t> systemVoltageIn_mV;
    std::optional<ConnectionType> connectionType;
    std::optional<std::int64_t> calculatedTimeRemaining_min;  // negative: to empty; positive: to full
    std::optional<ComponentPower> componentPower;
    std::optional<SystemPowerRails> systemPowerRails;
    std::optional<BatteryDiagnostics> diagnostics;
    ThermalState thermalState = ThermalState::nominal;
    std::optional<double> wallPowerEstimate_W;
    std::optional<double> adapterEfficiency;

    // iopsPercent when present, else batteryPercentage rounded half away from zero.
    std::int64_t displayPercent() const;
    // W the system uses: power in minus battery power, floored at 0; without a power-in figure
    // absent on external power and the battery's discharge on battery.
    std::optional<double> systemConsumption_W() const;
    // Absent below 0.5 W magnitude; true while energy flows into the battery.
    std::optional<bool> batteryFlowDirection() const;

    bool operator==(const PowerState&) const = default;
};

}  // namespace pelmox
