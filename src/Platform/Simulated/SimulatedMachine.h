#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/CopyOnWrite.h"
#include "Platform/Simulated/SimulatedPeripherals.h"
#include "Platform/Simulated/SimulatedSystemState.h"

namespace pelmox {

// One physical port of the simulated Mac, in the order the Mac numbers them (from 1).
struct SimulatedPort {
    std::string kind = "USB-C";  // "USB-C" or "MagSafe 3"
    bool thunderbolt = true;     // USB-C ports only

    bool isMagSafe() const { return kind.rfind("MagSafe", 0) == 0; }
};

// One USB Power Delivery offer of the adapter.
struct SimulatedPDProfile {
    std::int64_t voltage_mV = 0;
    std::int64_t current_mA = 0;
};

// The charger plugged into the simulated Mac (or lying beside it when not connected).
struct SimulatedAdapter {
    bool connected = true;
    std::int64_t port = 2;  // 1-based index into the machine's ports
    std::int64_t watts = 96;
    std::string description = "pd charger";
    std::string cable = "Passive";  // "Passive", "Active" or "Optical"; MagSafe ports ignore it
    std::int64_t vendorID = 0x05AC;
    std::int64_t productID = 0x7016;
    std::int64_t adapterID = 0;
    std::int64_t pdSpecRevision = 2;  // 1: PD 2.0, 2: PD 3.0, 3: PD 3.1

    // The standard fixed-voltage offers (5, 9, 15, 20 V) within the adapter's rating; the last is
    // the one a laptop picks.
    std::array<SimulatedPDProfile, 4> profiles() const;

    bool operator==(const SimulatedAdapter&) const = default;
};

// Lifetime records of the pack that the battery keeps for itself.
struct SimulatedBatteryLifetime {
    double averageTemperature_C = 29.4;
    double minTemperature_C = 11;
    double maxTemperature_C = 43;
    std::int64_t minPackVoltage_mV = 9870;
    std::int64_t maxPackVoltage_mV = 13020;
};

// The battery: its fixed figures and the state that evolves with time.
struct SimulatedBatteryState {
    bool installed = true;
    std::string serial = "F8Y3281A0Q1N0M4A7";
    std::int64_t cellCount = 3;
    std::int64_t designCapacity_mAh = 8579;
    std::int64_t nominalCapacity_mAh = 8283;  // the pack's full-charge capacity today
    std::int64_t designCycleCount = 1000;
    double charge_mAh = 4970;
    std::int64_t cycleCount = 87;
    double cycleProgress_mAh = 0;  // discharge counted towards the next cycle
    double temperature_C = 29;
    double operatingHours = 2380;
    std::int64_t dailyMinSoc = 58;  // % within `socDay`
    std::int64_t dailyMaxSoc = 60;
    std::int64_t socDay = 0;  // days since 1970 (UTC) of the daily range
    SimulatedBatteryLifetime lifetime;
};

// The machine file of the simulated Mac: what the machine is and its state at `updatedAt`.
// Keys this version does not know are kept and written back unchanged, so later versions can
// add SMC figures or thermal data to the same file.
struct SimulatedMachine {
    static constexpr std::int64_t currentFormatVersion = 1;
    // Bounds of a machine file read from disk: a few kilobytes are normal.
    static constexpr std::size_t maxFileBytes = 1 << 20;
    static constexpr int maxNesting = 64;

    WallTime updatedAt{};
    std::string modelIdentifier = "Mac15,9";
    std::string chip = "Apple M3 Max";
    std::string modelName = "MacBook Pro";  // what the system profiler calls the model
    double loadWatts = 14;  // what the system draws, W
    std::vector<SimulatedPort> ports{{"MagSafe 3", false}, {"USB-C", true}, {"USB-C", true}, {"USB-C", true}};
    SimulatedAdapter adapter;
    SimulatedBatteryState battery;
    // Shared between the many copies of one machine until changed (edit()).
    CopyOnWrite<SimulatedPeripherals> peripherals;  // the built-in devices come with defaults(), not here
    SimulatedSystemState system;
    // The document this machine was read from; toJson() writes the known keys over it.
    CopyOnWrite<nlohmann::json> source{nlohmann::json::object()};

    // The built-in machine: an Apple-silicon laptop at about 60 % on a 96 W USB-C adapter, with a
    // dock, a display and a drive on port 3 and a Bluetooth keyboard and mouse.
    static SimulatedMachine defaults(WallTime now);

    // Missing keys take the defaults (a missing "updatedAt" means `now`); a key of the wrong
    // kind or out of range is an error. Throws std::invalid_argument naming the field.
    static SimulatedMachine fromJson(const nlohmann::json& json, WallTime now);
    nlohmann::json toJson() const;

    // The document in the machine file at `path`. Throws std::invalid_argument when the file
    // is larger than maxFileBytes, nested deeper than maxNesting or not JSON (a deeper document
    // would exhaust the stack when copied), std::runtime_error when it cannot be read.
    static nlohmann::json readDocument(const std::filesystem::path& path);
    static nlohmann::json parseDocument(std::string_view text);

    double fullCharge_mAh() const { return static_cast<double>(battery.nominalCapacity_mAh); }
    // The port the adapter is plugged into, when it is connected to an existing port.
    const SimulatedPort* chargingPort() const;
};

double secondsSinceEpoch(WallTime time);
// Times written in the simulated Mac's files are seconds since 1970 up to 2100: the clock counts
// nanoseconds and ends in 2262, so a time past that, or a span between two far-apart times,
// would not fit.
inline constexpr double latestFileTimeSeconds = 4102444800;
// Whether `seconds` is finite and from 0 up to latestFileTimeSeconds.
bool isFileTime(double seconds);
// `seconds` must be a file time (isFileTime).
WallTime wallTimeFromSeconds(double seconds);
// Days since 1970 in UTC.
std::int64_t utcDay(WallTime time);

}  // namespace pelmox
