#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/Devices/ConnectionType.h"
#include "Models/Power/SoCResidencyMatrix.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One USB-PD offer as the battery entry reports it: "Index", "MaxVoltage" (mV), "MaxCurrent" (mA).
using PDProfileMap = std::map<std::string, std::int64_t>;

// One raw reading of the battery as a data provider returns it, in the units the battery
// reports. Current and power are positive while energy flows into the battery. Fields up to
// `timestamp` are always given; the rest default to absent. A plain value; no equality.
struct PowerSnapshot {
    std::int64_t voltage_mV = 0;
    std::int64_t instantAmperage_mA = 0;
    std::int64_t amperage_mA = 0;
    std::int64_t currentCapacity_mAh = 0;
    std::int64_t maxCapacity_mAh = 0;
    std::int64_t nominalCapacity_mAh = 0;
    std::int64_t designCapacity_mAh = 0;
    std::int64_t cycleCount = 0;
    std::int64_t temperature_cC = 0;  // hundredths of a degree Celsius
    bool isCharging = false;
    bool externalConnected = false;
    bool fullyCharged = false;
    bool batteryInstalled = false;
    std::optional<std::int64_t> timeRemaining_min;
    std::optional<std::int64_t> avgTimeToEmpty_min;
    std::optional<std::int64_t> adapterWatts;
    std::optional<std::int64_t> adapterCurrent_mA;
    std::optional<std::int64_t> adapterVoltage_mV;
    std::optional<std::int64_t> systemPowerIn_mW;
    std::optional<std::int64_t> systemLoad_mW;
    std::optional<std::string> adapterDescription;
    std::optional<ConnectionType> connectionType;
    WallTime timestamp{};

    std::optional<std::int64_t> wallPowerEstimate_mW;
    std::optional<std::int64_t> adapterEfficiencyLoss_mW;
    std::optional<std::int64_t> systemCurrentIn_mA;
    std::optional<std::int64_t> systemVoltageIn_mV;
    std::optional<std::int64_t> notChargingReason;  // bit field
    std::optional<std::int64_t> slowChargingReason;  // bit field
    std::optional<std::int64_t> timeChargingThermallyLimited;  // s
    std::optional<std::vector<std::int64_t>> cellVoltages;  // mV
    std::optional<std::vector<std::int64_t>> cellResistances;
    std::optional<std::vector<std::int64_t>> cellQmax;
    std::optional<std::int64_t> dailyMinSoc;  // %
    std::optional<std::int64_t> dailyMaxSoc;  // %
    std::optional<std::int64_t> designCycleCount;
    std::optional<std::int64_t> totalOperatingTime;  // h
    std::optional<std::int64_t> averageTemperature;  // 0.1 °C
    std::optional<std::int64_t> minTemperature;  // °C
    std::optional<std::int64_t> maxTemperature;  // °C
    std::optional<std::int64_t> timeAtHighSoc;  // h
    std::optional<SoCResidencyMatrix> socResidency;
    std::optional<std::int64_t> minPackVoltage;  // mV
    std::optional<std::int64_t> maxPackVoltage;  // mV
    std::optional<std::vector<PDProfileMap>> usbPDProfiles;
    std::optional<std::int64_t> activePDProfileIndex;
    std::optional<std::int64_t> adapterID;
    std::optional<std::int64_t> pdSpecRevision;
    std::optional<std::int64_t> chargerVendorID;
    std::optional<std::int64_t> chargerProductID;
    std::optional<std::int64_t> chargingPortIndex;  // 1-based
    std::optional<std::int64_t> portMaxPower_mW;
    std::optional<CableType> cableType;
    std::optional<std::string> batterySerial;
    std::optional<std::int64_t> iopsPercent;

    // Bits of notChargingReason read by phase detection.
    static constexpr std::int64_t chargeLimitBits = 0x0080000000000001;
    static constexpr std::int64_t thermalHoldBit = 0x2;
    static constexpr std::int64_t optimizedChargingBit = 0x8;

    // W, positive while charging.
    double rawWattage() const;
    // %, 0 when the maximum capacity is not positive.
    double batteryPercentage() const;
    // %, 0 when the design capacity is not positive.
    double batteryHealth() const;
    double temperature_C() const;
    std::optional<double> systemPowerIn_W() const;
    std::optional<double> systemLoad_W() const;
    std::optional<double> wallPowerEstimate_W() const;
    // Adapter current × voltage in W when both are known.
    std::optional<double> adapterActualWatts() const;
};

}  // namespace pelmox
