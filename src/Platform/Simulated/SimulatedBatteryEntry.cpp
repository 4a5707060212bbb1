/*
 * Turns one snapshot of the simulated machine into the registry properties of its battery, its
 * pack and its cells. Figures are converted to the integer units of each key and written over what
 * an earlier pass left, so keys that no longer apply have to be erased explicitly. The battery
 * entry branches early for a Mac without a battery, and both branches end in the adapter details,
 * which are rewritten only when their inputs changed. The caller keeps that memory between passes.
 */
#include "Platform/Simulated/SimulatedBatteryEntry.h"

#include <algorithm>
#include <array>
#include <functional>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

// Serves both as the largest minute count and as the value for "no estimate", so an estimate of
// 70000 minutes reads the same as none.
constexpr std::int64_t unknownMinutes = 65535;

std::int64_t minutes(const std::optional<double>& value, std::int64_t otherwise) {
    if (!value) return otherwise;
    return std::clamp<std::int64_t>(clampedRoundedInteger<std::int64_t>(*value), 0, unknownMinutes);
}

// One dictionary per port, told whether that port is the charging one.
void perPort(PropertyWriter entry, std::string_view key, const SimulatedMac::Now& now,
             const std::function<void(bool charging, PropertyWriter)>& write) {
    const auto* chargingPort = now.machine.chargingPort();
    const auto& ports = now.machine.ports;
    // The charging port is recognised by address, so chargingPort() has to point into this same
    // container. A null pointer matches no port, and each is then written as not charging.
    entry.dictionaries(key, ports.size(),
                       [&](std::size_t i, PropertyWriter item) { write(&ports[i] == chargingPort, item); });
}

void writeAdapterDetails(PropertyWriter details, const SimulatedAdapter& adapter) {
    const auto profiles = adapter.profiles();
    // The last profile counts as the active one, so the list must not be empty. With three
    // profiles the index written below is 2, which is the matching "Index" in the menu from
    // writePdMenu().
    const auto& active = profiles.back();
    details.set("Watts", adapter.watts);
    details.set("Current", active.current_mA);
    details.set("AdapterVoltage", active.voltage_mV);
    details.set("Description", adapter.description);
    details.set("AdapterID", adapter.adapterID);
    details.set("UsbHvcHvcIndex", static_cast<std::int64_t>(profiles.size()) - 1);
    details.set("IsWireless", false);
}

void writePdMenu(PropertyWriter entry, const SimulatedAdapter& adapter) {
    const auto profiles = adapter.profiles();
    entry.dictionaries("UsbHvcMenu", profiles.size(), [&](std::size_t i, PropertyWriter item) {
        item.set("Index", static_cast<std::int64_t>(i));
        item.set("MaxVoltage", profiles[i].voltage_mV);
        item.set("MaxCurrent", profiles[i].current_mA);
    });
}

void writeTelemetry(PropertyWriter data, const SimulatedBatteryReading& r) {
    // Watts times 1e6 over millivolts gives milliamperes: 60 W at 20000 mV is 3000 mA. The check
    // avoids dividing by the zero voltage of a Mac with no adapter feeding it.
    const double current_mA = r.systemVoltageIn_mV > 0 ? r.systemPowerIn_W * 1e6 / r.systemVoltageIn_mV : 0;
    data.set("SystemPowerIn", clampedRoundedInteger<std::int64_t>(r.systemPowerIn_W * 1000));
    data.set("SystemLoad", clampedRoundedInteger<std::int64_t>(r.systemLoad_W * 1000));
    data.set("WallEnergyEstimate", clampedRoundedInteger<std::int64_t>(r.wallPower_W * 1000));
    data.set("AdapterEfficiencyLoss", clampedRoundedInteger<std::int64_t>((r.wallPower_W - r.systemPowerIn_W) * 1000));
    data.set("SystemCurrentIn", clampedRoundedInteger<std::int64_t>(current_mA));
    data.set("SystemVoltageIn", clampedRoundedInteger<std::int64_t>(r.systemVoltageIn_mV));
}

void writeAdapter(PropertyWriter entry, const SimulatedMac::Now& now) {
    const auto& adapter = now.machine.adapter;
    const bool connected = now.battery.externalConnected;
    perPort(entry, "FedDetails", now, [&](bool charging, PropertyWriter fed) {
        // Ports that feed nothing get explicit zeros, which also overwrite the identifiers left
        // from when the adapter was connected.
        const bool feeding = charging && connected;
        fed.set("FedVendorID", feeding ? adapter.vendorID : 0);
        fed.set("FedProductID", feeding ? adapter.productID : 0);
        fed.set("FedPdSpecRevision", feeding ? adapter.pdSpecRevision : 0);
    });
    perPort(entry, "PortControllerInfo", now, [&](bool charging, PropertyWriter info) {
        info.set("PortControllerMaxPower", charging && connected ? adapter.watts * 1000 : 0);
    });
    // The per-port lists above stay in place with zeros, but these two keys exist only while an
    // adapter is connected, so an unplugged one must take them away.
    if (!connected) {
        entry.erase("AdapterDetails");
        entry.erase("UsbHvcMenu");
        return;
    }
    writeAdapterDetails(entry.dictionary("AdapterDetails"), adapter);
    writePdMenu(entry, adapter);
}

// What a battery reports of itself; a Mac without one reports none of it.
constexpr std::array batteryFigures{"IsCharging", "FullyCharged", "InstantAmperage", "Amperage",
                                    "AppleRawCurrentCapacity", "AppleRawMaxCapacity", "CurrentCapacity",
                                    "MaxCapacity", "DesignCapacity", "CycleCount", "DesignCycleCount9C",
                                    "Temperature", "TimeRemaining", "AvgTimeToEmpty", "AvgTimeToFull",
                                    "Serial", "ChargerData", "BatteryData"};

void writeAdapterUnlessWritten(PropertyWriter entry, const SimulatedMac::Now& now,
                               std::optional<SimulatedBatteryEntry::ChargerDetails>& written) {
    auto details = SimulatedBatteryEntry::ChargerDetails::of(now);
    // An empty `written` equals no details, so the first pass always writes. An entry created anew
    // needs an empty `written` as well, or unchanged details would never reach it.
    if (written == details) return;
    writeAdapter(entry, now);
    written = std::move(details);
}

// The entry of a Mac without a battery: the adapter and the system's telemetry only, and a
// battery voltage of 0 that says no pack is there.
void noBattery(const SimulatedMac::Now& now, PropertyWriter entry,
               std::optional<SimulatedBatteryEntry::ChargerDetails>& written) {
    entry.set("Voltage", std::int64_t{0});
    entry.set("BatteryInstalled", false);
    entry.set("ExternalConnected", now.battery.externalConnected);
    // Clears what battery() wrote while a pack was installed. A key added there for the battery
    // alone must also join batteryFigures, or it would outlive the pack.
    for (const char* key : batteryFigures) entry.erase(key);
    writeTelemetry(entry.dictionary("PowerTelemetryData"), now.battery);
    writeAdapterUnlessWritten(entry, now, written);
}

}  // namespace

SimulatedBatteryEntry::ChargerDetails SimulatedBatteryEntry::ChargerDetails::of(const SimulatedMac::Now& now) {
    return {now.machine.adapter, now.battery.externalConnected, now.machine.ports.size()};
}

void SimulatedBatteryEntry::battery(const SimulatedMac::Now& now, PropertyWriter entry,
                                    std::optional<ChargerDetails>& written) {
    const auto& b = now.machine.battery;
    const auto& r = now.battery;
    if (!b.installed) return noBattery(now, entry, written);
    const std::int64_t current = clampedRoundedInteger<std::int64_t>(r.current_mA);
    // With no current flowing, as when held at a charge limit with a strong enough adapter,
    // neither estimate exists: "TimeRemaining" becomes 0 while both averages below become 65535.
    const std::int64_t remaining = r.isCharging ? minutes(r.minutesToFull, 0) : minutes(r.minutesToEmpty, 0);
    entry.set("Voltage", clampedRoundedInteger<std::int64_t>(r.voltage_mV));
    entry.set("BatteryInstalled", b.installed);
    entry.set("IsCharging", r.isCharging);
    entry.set("ExternalConnected", r.externalConnected);
    entry.set("FullyCharged", r.fullyCharged);
    entry.set("InstantAmperage", current);
    entry.set("Amperage", current);
    entry.set("AppleRawCurrentCapacity", clampedRoundedInteger<std::int64_t>(b.charge_mAh));
    entry.set("AppleRawMaxCapacity", b.nominalCapacity_mAh);
    // This pair is in percent, hence the fixed maximum of 100; the "AppleRaw" pair above carries
    // the same charge in mAh.
    entry.set("CurrentCapacity", clampedRoundedInteger<std::int64_t>(r.percent));
    entry.set("MaxCapacity", 100);
    entry.set("DesignCapacity", b.designCapacity_mAh);
    entry.set("CycleCount", b.cycleCount);
    entry.set("DesignCycleCount9C", b.designCycleCount);
    // Hundredths of a degree: 30.5 °C is written as 3050.
    entry.set("Temperature", clampedRoundedInteger<std::int64_t>(b.temperature_C * 100));
    entry.set("TimeRemaining", remaining);
    entry.set("AvgTimeToEmpty", minutes(r.minutesToEmpty, unknownMinutes));
    entry.set("AvgTimeToFull", minutes(r.minutesToFull, unknownMinutes));
    entry.set("Serial", b.serial);
    writeTelemetry(entry.dictionary("PowerTelemetryData"), r);
    auto charger = entry.dictionary("ChargerData");
    charger.set("NotChargingReason", r.notChargingReason);
    charger.set("SlowChargingReason", 0);
    charger.set("TimeChargingThermallyLimited", 0);
    auto data = entry.dictionary("BatteryData");
    data.set("DailyMinSoc", b.dailyMinSoc);
    data.set("DailyMaxSoc", b.dailyMaxSoc);
    writeAdapterUnlessWritten(entry, now, written);
}

void SimulatedBatteryEntry::pack(const SimulatedMac::Now& now, PropertyWriter entry) {
    const auto& b = now.machine.battery;
    if (!b.installed) return entry.erase("BatteryData");
    const auto& l = b.lifetime;
    auto data = entry.dictionary("BatteryData");
    data.set("NominalChargeCapacity", b.nominalCapacity_mAh);
    data.set("FullChargeCapacity", b.nominalCapacity_mAh);
    data.set("RemainingCapacity", clampedRoundedInteger<std::int64_t>(b.charge_mAh));
    data.set("DesignCapacity", b.designCapacity_mAh);
    auto lifetime = data.dictionary("LifetimeData");
    lifetime.set("TotalOperatingTime", clampedRoundedInteger<std::int64_t>(b.operatingHours));
    // Only the average is in tenths of a degree, so 30.5 °C becomes 305; the minimum and maximum
    // below are whole degrees.
    lifetime.set("AverageTemperature", clampedRoundedInteger<std::int64_t>(l.averageTemperature_C * 10));
    lifetime.set("MinimumTemperature", clampedRoundedInteger<std::int64_t>(l.minTemperature_C));
    lifetime.set("MaximumTemperature", clampedRoundedInteger<std::int64_t>(l.maxTemperature_C));
    lifetime.set("MinimumPackVoltage", l.minPackVoltage_mV);
    lifetime.set("MaximumPackVoltage", l.maxPackVoltage_mV);
}

void SimulatedBatteryEntry::bank(const SimulatedMac::Now& now, std::int64_t cellIndex, PropertyWriter entry) {
    const auto& b = now.machine.battery;
    if (!b.installed) return entry.erase("BatteryData");
    // Small fixed spreads between the cells, as a healthy pack shows.
    constexpr std::array<std::int64_t, 4> voltageSpread{3, -2, -1, 1};
    // The index must not be negative, since the cast would wrap it; from the fifth cell on the
    // spreads repeat. At 11850 mV over three cells the first reads 3953, the second 3948 and the
    // third 3949, which still add up to the pack voltage.
    const std::int64_t spread = voltageSpread[static_cast<std::size_t>(cellIndex) % voltageSpread.size()];
    auto data = entry.dictionary("BatteryData");
    data.set("CellVoltage",
             clampedRoundedInteger<std::int64_t>(now.battery.voltage_mV / static_cast<double>(b.cellCount)) + spread);
    data.set("WeightedRa", 100 + 4 * cellIndex);
    // A nominal 5000 mAh gives 5150 for cell 0 and 5170 for cell 2.
    data.set("Qmax",
             clampedRoundedInteger<std::int64_t>(static_cast<double>(b.nominalCapacity_mAh) * 1.03) + 10 * cellIndex);
    // The residency block describes the pack as a whole, so only the first bank carries it.
    if (cellIndex == 0) {
        data.dictionary("LifetimeData")
            .set("TimeAtHighSoc", residencyBlock(clampedRoundedInteger<std::int64_t>(b.operatingHours)));
    }
}

// Splits the hours over four bands of seven counters each, rounding down, and then adds the
// remainder to one counter so that the sum stays exact. For 1000 hours the outer bands get 21 per
// counter and the middle ones 50, together 994; the missing 6 make counter 20 read 56. Below about
// 20 hours the shares round to 0 and that counter holds everything.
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
    block.reserve(counters.size() * 4);
    for (auto counter : counters) {
        // Negative hours leave negative counters, which become 0 here instead of wrapping to huge
        // values.
        const auto word = static_cast<std::uint32_t>(std::clamp<std::int64_t>(counter, 0, UINT32_MAX));
        // Low byte first, whatever the host's byte order: 300 becomes 0x2C, 0x01, 0x00, 0x00. The
        // 28 counters make 112 bytes.
        for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return block;
}

}  // namespace pelmox
