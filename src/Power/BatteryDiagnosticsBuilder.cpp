/*
 * Turns one power snapshot into diagnostics, one helper for each optional section. A helper
 * returns nullopt when the snapshot lacks the figures its section depends on, so an absent section
 * stays distinct from one holding zeros. The helpers share no state and do not depend on each
 * other's results; build() gathers them and copies the remaining figures as they are.
 */
#include "Power/BatteryDiagnosticsBuilder.h"


#include "Models/Power/ChargingReasonMapper.h"

namespace pelmox {
namespace {

// Converts before dividing to keep the fraction: 3987 gives 3.987, where integer division would
// give 3.
double fromThousandths(std::int64_t value) { return static_cast<double>(value) / 1000; }

std::optional<ChargingDiagnostics> chargingDiagnostics(const PowerSnapshot& s) {
    // Any one of the three is enough for a section; the others then stay unset.
    if (!s.notChargingReason && !s.slowChargingReason && !s.timeChargingThermallyLimited) {
        return std::nullopt;
    }
    ChargingDiagnostics charging;
    if (s.notChargingReason) {
        charging.notChargingReason = ChargingReasonMapper::notChargingReason(*s.notChargingReason);
    }
    if (s.slowChargingReason) {
        charging.slowChargingReason = ChargingReasonMapper::slowChargingReason(*s.slowChargingReason);
    }
    charging.thermallyLimitedSeconds = s.timeChargingThermallyLimited;
    return charging;
}

std::optional<CellHealth> cellHealth(const PowerSnapshot& s) {
    // The voltages alone decide whether there is a section. Resistances and qmax may be empty
    // beside them, so do not assume that the three lists have equal lengths.
    if (!s.cellVoltages || s.cellVoltages->empty()) return std::nullopt;
    CellHealth cells;
    for (auto mV : *s.cellVoltages) cells.voltages.push_back(fromThousandths(mV));
    cells.resistances = s.cellResistances.value_or(std::vector<std::int64_t>{});
    cells.qmax = s.cellQmax.value_or(std::vector<std::int64_t>{});
    return cells;
}

std::optional<LifetimeStats> lifetimeStats(const PowerSnapshot& s) {
    // Operating time is the one required figure. The others fall back to 0, so a zero below can
    // also mean that nothing was reported.
    if (!s.totalOperatingTime) return std::nullopt;
    LifetimeStats stats;
    stats.totalOperatingHours = *s.totalOperatingTime;
    // The average comes in tenths, so 253 becomes 25.3; the minimum and maximum are taken over
    // unscaled.
    stats.avgTemperature = static_cast<double>(s.averageTemperature.value_or(0)) / 10;
    stats.minTemperature = s.minTemperature.value_or(0);
    stats.maxTemperature = s.maxTemperature.value_or(0);
    stats.timeAtHighSocHours = s.timeAtHighSoc.value_or(0);
    stats.minPackVoltage = fromThousandths(s.minPackVoltage.value_or(0));
    stats.maxPackVoltage = fromThousandths(s.maxPackVoltage.value_or(0));
    return stats;
}

// Without a reported active index, the offer whose voltage is within 0.5 V of the adapter's
// is taken as the one in use.
bool isActiveProfile(std::int64_t index, std::int64_t voltage_mV, const PowerSnapshot& s) {
    // A reported index settles the matter, and the voltage is then not consulted.
    if (s.activePDProfileIndex) return index == *s.activePDProfileIndex;
    std::int64_t difference = 0;
    // The checked subtraction avoids signed overflow on extreme values, which count as no match. A
    // missing adapter voltage is taken as 0.
    if (__builtin_sub_overflow(voltage_mV, s.adapterVoltage_mV.value_or(0), &difference)) return false;
    // Both bounds are exclusive: an offer of 9000 mV matches an adapter at 8600 mV but not one at
    // 8500 mV. Several offers can match at once.
    return difference > -500 && difference < 500;
}

std::optional<std::vector<USBPDProfile>> pdProfiles(const PowerSnapshot& s) {
    if (!s.usbPDProfiles || s.usbPDProfiles->empty()) return std::nullopt;
    std::vector<USBPDProfile> profiles;
    for (const auto& map : *s.usbPDProfiles) {
        const auto index = map.find("Index");
        const auto voltage = map.find("MaxVoltage");
        const auto current = map.find("MaxCurrent");
        // An offer without all three keys is skipped, so the returned list can be present yet
        // empty.
        if (index == map.end() || voltage == map.end() || current == map.end()) continue;
        profiles.push_back({index->second, voltage->second, current->second,
                            isActiveProfile(index->second, voltage->second, s)});
    }
    return profiles;
}

std::optional<AdapterInfo> adapterInfo(const PowerSnapshot& s, ConnectionTypeService& connectionTypes) {
    // Returning here also means the connection-type service is not asked for a data speed on
    // battery power.
    if (!s.externalConnected) return std::nullopt;
    AdapterInfo info;
    // Either sign is enough, and an adapter ID of 0 counts as none.
    info.isAppleSource = (s.adapterID && *s.adapterID != 0) || s.chargerVendorID == 0x5AC;
    info.pdSpecRevision = AdapterInfo::pdRevisionText(s.pdSpecRevision);
    info.chargerVendorID = s.chargerVendorID;
    info.chargerProductID = s.chargerProductID;
    info.chargingPort = s.chargingPortIndex;
    if (s.portMaxPower_mW) info.portMaxPower_W = fromThousandths(*s.portMaxPower_mW);
    info.cableType = s.cableType;
    info.dataSpeed = connectionTypes.detectDataSpeed();
    return info;
}

}  // namespace

BatteryDiagnostics BatteryDiagnosticsBuilder::build(const PowerSnapshot& s,
                                                    ConnectionTypeService& connectionTypes) {
    BatteryDiagnostics diagnostics;
    diagnostics.charging = chargingDiagnostics(s);
    diagnostics.cellHealth = cellHealth(s);
    diagnostics.lifetimeStats = lifetimeStats(s);
    diagnostics.usbPDProfiles = pdProfiles(s);
    diagnostics.adapterInfo = adapterInfo(s, connectionTypes);
    diagnostics.dailyMinSoc = s.dailyMinSoc;
    diagnostics.dailyMaxSoc = s.dailyMaxSoc;
    diagnostics.designCycleCount = s.designCycleCount;
    return diagnostics;
}

}  // namespace pelmox
