#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Models/Devices/ConnectionType.h"

namespace pelmox {

// Why charging is paused or slowed, as readable texts.
struct ChargingDiagnostics {
    std::optional<std::string> notChargingReason;
    std::optional<std::string> slowChargingReason;
    std::optional<std::int64_t> thermallyLimitedSeconds;

    bool operator==(const ChargingDiagnostics&) const = default;
};

// Per-cell figures of the pack.
struct CellHealth {
    std::vector<double> voltages;           // V
    std::vector<std::int64_t> resistances;  // the battery's own units
    std::vector<std::int64_t> qmax;         // mAh

    // A voltage more than 5 % from the mean, or failing that a resistance more than 20 % from
    // the mean.
    bool isImbalanced() const;

    bool operator==(const CellHealth&) const = default;
};

// Lifetime statistics of the pack.
struct LifetimeStats {
    std::int64_t totalOperatingHours = 0;
    double avgTemperature = 0;  // °C
    std::int64_t minTemperature = 0;  // °C
    std::int64_t maxTemperature = 0;  // °C
    std::int64_t timeAtHighSocHours = 0;
    double minPackVoltage = 0;  // V
    double maxPackVoltage = 0;  // V

    // "≈6 mo" under a year, "≈1.5 yr" from a year on; absent below one operating hour.
    std::optional<std::string> packAgeDescription() const;
    // Fraction of operating hours spent at high charge; absent when either figure is below 1.
    std::optional<double> highSocShare() const;

    bool operator==(const LifetimeStats&) const = default;
};

// One USB Power Delivery offer of the charger.
struct USBPDProfile {
    std::int64_t index = 0;
    std::int64_t maxVoltage_mV = 0;
    std::int64_t maxCurrent_mA = 0;
    bool isActive = false;

    std::int64_t id() const { return index; }
    // "20V/3.0A".
    std::string displayText() const;

    bool operator==(const USBPDProfile&) const = default;
};

// Identity and limits of the connected charger.
struct AdapterInfo {
    std::optional<std::string> pdSpecRevision;  // "PD 2.0", "PD 3.0" or "PD 3.1"
    bool isAppleSource = false;
    std::optional<std::int64_t> chargerVendorID;
    std::optional<std::int64_t> chargerProductID;
    std::optional<std::int64_t> chargingPort;
    std::optional<double> portMaxPower_W;
    std::optional<CableType> cableType;
    std::optional<std::string> dataSpeed;

    // The vendor table's name for a present, non-zero vendor identifier.
    std::optional<std::string> vendorName() const;
    // "Apple", else the vendor name, else "Third-Party".
    std::string sourceLabel() const;
    // 1 → "PD 2.0", 2 → "PD 3.0", 3 → "PD 3.1"; anything else → absent.
    static std::optional<std::string> pdRevisionText(std::optional<std::int64_t> code);

    bool operator==(const AdapterInfo&) const = default;
};

// The battery's diagnostic figures condensed from one snapshot.
struct BatteryDiagnostics {
    std::optional<ChargingDiagnostics> charging;
    std::optional<CellHealth> cellHealth;
    std::optional<LifetimeStats> lifetimeStats;
    std::optional<std::vector<USBPDProfile>> usbPDProfiles;
    std::optional<AdapterInfo> adapterInfo;
    std::optional<std::int64_t> dailyMinSoc;  // %
    std::optional<std::int64_t> dailyMaxSoc;  // %
    std::optional<std::int64_t> designCycleCount;

    bool operator==(const BatteryDiagnostics&) const = default;
};

}  // namespace pelmox
