#include "Platform/Simulated/SimulatedBatteryEntry.h"

#include <algorithm>
#include <array>
#include <functional>

#include "Platform/NumericConversion.h"

namespace pelmox {
namespace {

using Dict = PropertyDictionary;

constexpr std::int64_t unknownMinutes = 65535;

std::int64_t minutes(const std::optional<double>& value, std::int64_t otherwise) {
    if (!value) return otherwise;
    return std::clamp<std::int64_t>(clampedRoundedInteger<std::int64_t>(*value), 0, unknownMinutes);
}

PropertyArray perPort(const SimulatedMac::Now& now, const std::function<Dict(bool charging)>& make) {
    PropertyArray entries;
    const auto* chargingPort = now.machine.chargingPort();
    for (const auto& port : now.machine.ports) entries.emplace_back(make(&port == chargingPort));
    return entries;
}

Dict adapterDetails(const SimulatedAdapter& adapter) {
    const auto profiles = adapter.profiles();
    const auto& active = profiles.back();
    return Dict{
        {"Watts", adapter.watts},
        {"Current", active.current_mA},
        {"AdapterVoltage", active.voltage_mV},
        {"Description", adapter.description},
        {"AdapterID", adapter.adapterID},
        {"UsbHvcHvcIndex", static_cast<std::int64_t>(profiles.size()) - 1},
        {"IsWireless", false},
    };
}

PropertyArray pdMenu(const SimulatedAdapter& adapter) {
    PropertyArray menu;
    const auto profiles = adapter.profiles();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        menu.emplace_back(Dict{{"Index", static_cast<std::int64_t>(i)},
                               {"MaxVoltage", profiles[i].voltage_mV},
                               {"MaxCurrent", profiles[i].current_mA}});
    }
    return menu;
}

Dict telemetry(const SimulatedBatteryReading& r) {
    const double current_mA = r.systemVoltageIn_mV > 0 ? r.systemPowerIn_W * 1e6 / r.systemVoltageIn_mV : 0;
    return Dict{
        {"SystemPowerIn", clampedRoundedInteger<std::int64_t>(r.systemPowerIn_W * 1000)},
        {"SystemLoad", clampedRoundedInteger<std::int64_t>(r.systemLoad_W * 1000)},
        {"WallEnergyEstimate", clampedRoundedInteger<std::int64_t>(r.wallPower_W * 1000)},
        {"AdapterEfficiencyLoss",
         clampedRoundedInteger<std::int64_t>((r.wallPower_W - r.systemPowerIn_W) * 1000)},
        {"SystemCurrentIn", clampedRoundedInteger<std::int64_t>(current_mA)},
        {"SystemVoltageIn", clampedRoundedInteger<std::int64_t>(r.systemVoltageIn_mV)},
    };
}

void addAdapter(Dict& entry, const SimulatedMac::Now& now) {
    const auto& adapter = now.machine.adapter;
    const bool connected = now.battery.externalConnected;
    entry["FedDetails"] = perPort(now, [&](bool charging) {
        const bool fed = charging && connected;
        return Dict{{"FedVendorID", fed ? adapter.vendorID : 0},
                    {"FedProductID", fed ? adapter.productID : 0},
                    {"FedPdSpecRevision", fed ? adapter.pdSpecRevision : 0}};
    });
    entry["PortControllerInfo"] = perPort(now, [&](bool charging) {
        return Dict{{"PortControllerMaxPower", charging && connected ? adapter.watts * 1000 : 0}};
    });
    if (!connected) return;
    entry["AdapterDetails"] = adapterDetails(adapter);
    entry["UsbHvcMenu"] = pdMenu(adapter);
}

}  // namespace

PropertyDictionary SimulatedBatteryEntry::battery(const SimulatedMac::Now& now) {
    const auto& b = now.machine.battery;
    const auto& r = now.battery;
    const std::int64_t current = clampedRoundedInteger<std::int64_t>(r.current_mA);
    const std::int64_t remaining = r.isCharging ? minutes(r.minutesToFull, 0) : minutes(r.minutesToEmpty, 0);
    Dict entry{
        {"Voltage", clampedRoundedInteger<std::int64_t>(r.voltage_mV)},
        {"BatteryInstalled", b.installed},
        {"IsCharging", r.isCharging},
        {"ExternalConnected", r.externalConnected},
        {"FullyCharged", r.fullyCharged},
        {"InstantAmperage", current},
        {"Amperage", current},
        {"AppleRawCurrentCapacity", clampedRoundedInteger<std::int64_t>(b.charge_mAh)},
        {"AppleRawMaxCapacity", b.nominalCapacity_mAh},
        {"CurrentCapacity", clampedRoundedInteger<std::int64_t>(r.percent)},
        {"MaxCapacity", 100},
        {"DesignCapacity", b.designCapacity_mAh},
        {"CycleCount", b.cycleCount},
        {"DesignCycleCount9C", b.designCycleCount},
        {"Temperature", clampedRoundedInteger<std::int64_t>(b.temperature_C * 100)},
        {"TimeRemaining", remaining},
        {"AvgTimeToEmpty", minutes(r.minutesToEmpty, unknownMinutes)},
        {"AvgTimeToFull", minutes(r.minutesToFull, unknownMinutes)},
        {"Serial", b.serial},
    };
    // Nested dictionaries are moved in: an initializer list would copy them.
    entry["PowerTelemetryData"] = telemetry(r);
    entry["ChargerData"] = Dict{{"NotChargingReason", r.notChargingReason},
                                {"SlowChargingReason", 0},
                                {"TimeChargingThermallyLimited", 0}};
    entry["BatteryData"] = Dict{{"DailyMinSoc", b.dailyMinSoc}, {"DailyMaxSoc", b.dailyMaxSoc}};
    addAdapter(entry, now);
    return entry;
}

PropertyDictionary SimulatedBatteryEntry::pack(const SimulatedMac::Now& now) {
    const auto& b = now.machine.battery;
    const auto& l = b.lifetime;
    Dict data{
        {"NominalChargeCapacity", b.nominalCapacity_mAh},
        {"FullChargeCapacity", b.nominalCapacity_mAh},
        {"RemainingCapacity", clampedRoundedInteger<std::int64_t>(b.charge_mAh)},
        {"DesignCapacity", b.designCapacity_mAh},
    };
    data["LifetimeData"] = Dict{
        {"TotalOperatingTime", clampedRoundedInteger<std::int64_t>(b.operatingHours)},
        {"AverageTemperature", clampedRoundedInteger<std::int64_t>(l.averageTemperature_C * 10)},
        {"MinimumTemperature", clampedRoundedInteger<std::int64_t>(l.minTemperature_C)},
        {"MaximumTemperature", clampedRoundedInteger<std::int64_t>(l.maxTemperature_C)},
        {"MinimumPackVoltage", l.minPackVoltage_mV},
        {"MaximumPackVoltage", l.maxPackVoltage_mV},
    };
    Dict entry;
    entry["BatteryData"] = std::move(data);
    return entry;
}

PropertyDictionary SimulatedBatteryEntry::bank(const SimulatedMac::Now& now, std::int64_t cellIndex) {
    const auto& b = now.machine.battery;
    // Small fixed spreads between the cells, as a healthy pack shows.
    constexpr std::array<std::int64_t, 4> voltageSpread{3, -2, -1, 1};
    const std::int64_t spread = voltageSpread[static_cast<std::size_t>(cellIndex) % voltageSpread.size()];
    Dict data{
        {"CellVoltage", clampedRoundedInteger<std::int64_t>(now.battery.voltage_mV /
                                                            static_cast<double>(b.cellCount)) +
                            spread},
        {"WeightedRa", 100 + 4 * cellIndex},
        {"Qmax",
         clampedRoundedInteger<std::int64_t>(static_cast<double>(b.nominalCapacity_mAh) * 1.03) +
             10 * cellIndex},
    };
    if (cellIndex == 0) {
        data["LifetimeData"] =
            Dict{{"TimeAtHighSoc",
                  residencyBlock(clampedRoundedInteger<std::int64_t>(b.operatingHours))}};
    }
    Dict entry;
    entry["BatteryData"] = std::move(data);
    return entry;
}

PropertyBytes SimulatedBatteryEntry::residencyBlock(std::int64_t operatingHours) {
    constexpr std::array<std::int64_t, 4> bandPercent{15, 35, 35, 15};
    std::array<std::int64_t, 28> counters{};
    std::int64_t assigned = 0;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        counters[i] = operatingHours * bandPercent[i / 7] / 100 / 7;
        assigned += counters[i];
    }
    // Rounding leftovers go to a middle band, keeping the high band's share as stated.
    counters[20] += std::max<std::int64_t>(operatingHours - assigned, 0);
    PropertyBytes block;
    for (auto counter : counters) {
        const auto word = static_cast<std::uint32_t>(std::clamp<std::int64_t>(counter, 0, UINT32_MAX));
        for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return block;
}

}  // namespace pelmox
