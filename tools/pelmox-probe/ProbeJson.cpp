/*
 * Turns power, device and Mac model records into JSON trees, and instants into text. The public
 * converters assemble their objects from small private helpers, and the two optional templates are
 * the common path by which an absent value becomes null. Objects keep their keys in the order of
 * insertion, so the order of the statements here is the order of the output. Next to stored
 * fields, several objects carry figures that the records compute on request, such as totals and
 * labels. No state is kept between calls; each converter builds a new tree and returns it.
 */
#include "ProbeJson.h"

#include <ctime>

#include "Platform/Values/NumberText.h"

namespace pelmox::probe {
namespace {

using json = nlohmann::ordered_json;

// Both branches of the conditional have to be json, hence the explicit null. A present zero stays
// 0 and so remains distinct from an absent value.
template <typename T>
json optional(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// For values that need a shape of their own. The converter runs only when a value is present, so
// it does not have to handle absence.
template <typename T, typename F>
json optional(const std::optional<T>& value, F convert) {
    return value ? convert(*value) : json(nullptr);
}

// Writes the raw value as text, because the library would by default turn an enum into its number.
json enumText(const std::optional<ConnectionType>& type) {
    return optional(type, [](ConnectionType t) { return json(std::string(rawValue(t))); });
}

json enumText(const std::optional<CableType>& type) {
    return optional(type, [](CableType t) { return json(std::string(rawValue(t))); });
}

// Values assigned directly appear as they stand, zero included; the two time estimates at the end
// can be null.
void addElectrical(json& out, const PowerSnapshot& s) {
    out["voltage_mV"] = s.voltage_mV;
    out["instantAmperage_mA"] = s.instantAmperage_mA;
    out["amperage_mA"] = s.amperage_mA;
    out["currentCapacity_mAh"] = s.currentCapacity_mAh;
    out["maxCapacity_mAh"] = s.maxCapacity_mAh;
    out["nominalCapacity_mAh"] = s.nominalCapacity_mAh;
    out["designCapacity_mAh"] = s.designCapacity_mAh;
    out["cycleCount"] = s.cycleCount;
    out["temperature_cC"] = s.temperature_cC;
    out["isCharging"] = s.isCharging;
    out["externalConnected"] = s.externalConnected;
    out["fullyCharged"] = s.fullyCharged;
    out["batteryInstalled"] = s.batteryInstalled;
    out["timeRemaining_min"] = optional(s.timeRemaining_min);
    out["avgTimeToEmpty_min"] = optional(s.avgTimeToEmpty_min);
}

void addAdapterAndSystem(json& out, const PowerSnapshot& s) {
    out["adapterWatts"] = optional(s.adapterWatts);
    out["adapterCurrent_mA"] = optional(s.adapterCurrent_mA);
    out["adapterVoltage_mV"] = optional(s.adapterVoltage_mV);
    out["systemPowerIn_mW"] = optional(s.systemPowerIn_mW);
    out["systemLoad_mW"] = optional(s.systemLoad_mW);
    out["adapterDescription"] = optional(s.adapterDescription);
    out["connectionType"] = enumText(s.connectionType);
    out["timestamp"] = isoTime(s.timestamp);
    out["wallPowerEstimate_mW"] = optional(s.wallPowerEstimate_mW);
    out["adapterEfficiencyLoss_mW"] = optional(s.adapterEfficiencyLoss_mW);
    out["systemCurrentIn_mA"] = optional(s.systemCurrentIn_mA);
    out["systemVoltageIn_mV"] = optional(s.systemVoltageIn_mV);
    out["notChargingReason"] = optional(s.notChargingReason);
    out["slowChargingReason"] = optional(s.slowChargingReason);
    out["timeChargingThermallyLimited"] = optional(s.timeChargingThermallyLimited);
}

void addCellsAndLifetime(json& out, const PowerSnapshot& s) {
    out["cellVoltages"] = optional(s.cellVoltages);
    out["cellResistances"] = optional(s.cellResistances);
    out["cellQmax"] = optional(s.cellQmax);
    out["dailyMinSoc"] = optional(s.dailyMinSoc);
    out["dailyMaxSoc"] = optional(s.dailyMaxSoc);
    out["designCycleCount"] = optional(s.designCycleCount);
    out["totalOperatingTime"] = optional(s.totalOperatingTime);
    out["averageTemperature"] = optional(s.averageTemperature);
    out["minTemperature"] = optional(s.minTemperature);
    out["maxTemperature"] = optional(s.maxTemperature);
    out["timeAtHighSoc"] = optional(s.timeAtHighSoc);
    // The matrix is written together with two summaries it computes itself, so a reader of the
    // output need not add up the hours.
    out["socResidency"] = optional(s.socResidency, [](const SoCResidencyMatrix& m) {
        return json{{"hours", m.hours}, {"bandHours", m.bandHours()}, {"totalHours", m.totalHours()}};
    });
    out["minPackVoltage"] = optional(s.minPackVoltage);
    out["maxPackVoltage"] = optional(s.maxPackVoltage);
}

void addCharger(json& out, const PowerSnapshot& s) {
    out["usbPDProfiles"] = optional(s.usbPDProfiles);
    out["activePDProfileIndex"] = optional(s.activePDProfileIndex);
    out["adapterID"] = optional(s.adapterID);
    out["pdSpecRevision"] = optional(s.pdSpecRevision);
    out["chargerVendorID"] = optional(s.chargerVendorID);
    out["chargerProductID"] = optional(s.chargerProductID);
    out["chargingPortIndex"] = optional(s.chargingPortIndex);
    out["portMaxPower_mW"] = optional(s.portMaxPower_mW);
    out["cableType"] = enumText(s.cableType);
    out["batterySerial"] = optional(s.batterySerial);
    out["iopsPercent"] = optional(s.iopsPercent);
}

// The vendor name is computed and may be missing, which gives null; the source label is written
// directly.
json adapterJson(const AdapterInfo& a) {
    // The library reads a brace list as an object when each entry is a pair that begins with a
    // string. One entry of another form would turn the whole list into an array.
    return json{
        {"pdSpecRevision", optional(a.pdSpecRevision)},
        {"isAppleSource", a.isAppleSource},
        {"chargerVendorID", optional(a.chargerVendorID)},
        {"chargerProductID", optional(a.chargerProductID)},
        {"chargingPort", optional(a.chargingPort)},
        {"portMaxPower_W", optional(a.portMaxPower_W)},
        {"cableType", enumText(a.cableType)},
        {"dataSpeed", optional(a.dataSpeed)},
        {"vendorName", optional(a.vendorName())},
        {"sourceLabel", a.sourceLabel()},
    };
}

// The last two entries are computed by the record and become null when it has no answer; the
// stored figures are written as they are.
json lifetimeJson(const LifetimeStats& l) {
    return json{
        {"totalOperatingHours", l.totalOperatingHours},
        {"avgTemperature", l.avgTemperature},
        {"minTemperature", l.minTemperature},
        {"maxTemperature", l.maxTemperature},
        {"timeAtHighSocHours", l.timeAtHighSocHours},
        {"minPackVoltage", l.minPackVoltage},
        {"maxPackVoltage", l.maxPackVoltage},
        {"packAgeDescription", optional(l.packAgeDescription())},
        {"highSocShare", optional(l.highSocShare())},
    };
}

// Calls itself for each child, so the nesting of the output follows the device tree.
json nodeJson(const DeviceNode& n) {
    // Starts as an array because a default json is null: a device without children then gives []
    // and not null.
    json children = json::array();
    for (const auto& child : n.children) children.push_back(nodeJson(child));
    return json{
        {"id", n.id},
        {"name", n.name},
        {"deviceType", std::string(rawValue(n.deviceType))},
        {"speed", std::string(caseName(n.speed))},
        {"linkSpeed_bps", optional(n.linkSpeed_bps)},
        {"powerDraw_mA", optional(n.powerDraw_mA)},
        {"powerMax_mA", optional(n.powerMax_mA)},
        {"vendorName", optional(n.vendorName)},
        {"locationID", optional(n.locationID)},
        {"batteryLevel", optional(n.batteryLevel)},
        {"isWireless", n.isWireless},
        {"iconHint", optional(n.iconHint)},
        {"children", std::move(children)},
    };
}

}  // namespace

// Floors to whole milliseconds, then splits them into seconds and a fraction so that instants
// before 1970 come out right as well. 1500 ms gives second 1 and fraction 500, so the text ends in
// 00:00:01.500Z.
std::string isoTime(WallTime time) {
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    // Integer division rounds toward zero, so negative counts are first lowered by 999. -1 gives
    // -1000 / 1000 = -1, where plain division would give 0; -1000 gives -1999 / 1000 = -1, so
    // whole seconds do not shift.
    const std::time_t seconds = static_cast<std::time_t>(millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    // The remainder of a negative count is negative or zero; adding 1000 and reducing again brings
    // it into 0 to 999. -1 gives 999, which with second -1 reads 1969-12-31T23:59:59.999Z.
    const auto fraction = static_cast<int>(((millis % 1000) + 1000) % 1000);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    return text;
}

// The helpers add their keys to one shared object, so the order of these four calls fixes the
// order of the groups.
json toJson(const PowerSnapshot& s) {
    json out = json::object();
    addElectrical(out, s);
    addAdapterAndSystem(out, s);
    addCellsAndLifetime(out, s);
    addCharger(out, s);
    return out;
}

// Absence shows at two levels: a missing section is null as a whole, while a present section has
// null under the key of a missing optional field.
json toJson(const BatteryDiagnostics& d) {
    json out = json::object();
    out["charging"] = optional(d.charging, [](const ChargingDiagnostics& c) {
        return json{{"notChargingReason", optional(c.notChargingReason)},
                    {"slowChargingReason", optional(c.slowChargingReason)},
                    {"thermallyLimitedSeconds", optional(c.thermallyLimitedSeconds)}};
    });
    out["cellHealth"] = optional(d.cellHealth, [](const CellHealth& c) {
        return json{{"voltages", c.voltages}, {"resistances", c.resistances}, {"qmax", c.qmax},
                    {"isImbalanced", c.isImbalanced()}};
    });
    out["lifetimeStats"] = optional(d.lifetimeStats, lifetimeJson);
    // A missing list gives null, a present but empty one gives [].
    out["usbPDProfiles"] = optional(d.usbPDProfiles, [](const std::vector<USBPDProfile>& profiles) {
        json list = json::array();
        for (const auto& p : profiles) {
            list.push_back({{"index", p.index}, {"maxVoltage_mV", p.maxVoltage_mV},
                            {"maxCurrent_mA", p.maxCurrent_mA}, {"isActive", p.isActive},
                            {"displayText", p.displayText()}});
        }
        return list;
    });
    out["adapterInfo"] = optional(d.adapterInfo, adapterJson);
    out["dailyMinSoc"] = optional(d.dailyMinSoc);
    out["dailyMaxSoc"] = optional(d.dailyMaxSoc);
    out["designCycleCount"] = optional(d.designCycleCount);
    return out;
}

// The watt figures are written whatever cpuAndMemoryAvailable says; none is replaced by null when
// it is false, so the flag travels beside them.
json toJson(const ComponentPower& p) {
    return json{{"ecpuWatts", p.ecpuWatts},
                {"pcpuWatts", p.pcpuWatts},
                {"gpuWatts", p.gpuWatts},
                {"aneWatts", p.aneWatts},
                {"dramWatts", p.dramWatts},
                {"cpuAndMemoryAvailable", p.cpuAndMemoryAvailable},
                {"totalWatts", p.totalWatts()}};
}

// Each rail is null on its own, so one missing reading does not hide the others.
json toJson(const SystemPowerRails& r) {
    return json{{"systemTotalWatts", optional(r.systemTotalWatts)},
                {"batteryWatts", optional(r.batteryWatts)},
                {"dcInWatts", optional(r.dcInWatts)},
                {"thunderboltLeftWatts", optional(r.thunderboltLeftWatts)},
                {"thunderboltRightWatts", optional(r.thunderboltRightWatts)},
                {"pdBrightnessWatts", optional(r.pdBrightnessWatts)}};
}

json phaseJson(PowerPhase phase) {
    return json{{"case", std::string(caseName(phase))}, {"label", std::string(label(phase))}};
}

}  // namespace pelmox::probe

namespace pelmox::probe {

// A port without devices stays in the list with an empty array. nodeJson is reachable here
// although it sits in an unnamed namespace, because that namespace belongs to this same source
// file.
json toJson(const DeviceTopology& topology) {
    json ports = json::array();
    for (const auto& port : topology.ports) {
        json devices = json::array();
        for (const auto& node : port.devices) devices.push_back(nodeJson(node));
        ports.push_back({{"id", port.id}, {"label", port.label}, {"devices", std::move(devices)}});
    }
    json wireless = json::array();
    for (const auto& node : topology.wirelessDevices) wireless.push_back(nodeJson(node));
    return json{{"ports", std::move(ports)}, {"wirelessDevices", std::move(wireless)}};
}

// The chip name and the battery flag are taken from the caller as given and are not checked
// against the model; the other entries are derived from the model. A model without a maximum load
// gives null.
json macModelJson(MacModel model, const std::string& chipName, bool hasBattery) {
    const auto& layout = portLayout(model);
    return json{
        {"case", std::string(caseName(model))},
        {"displayName", std::string(displayName(model))},
        {"maxLoadW", optional(maxLoadW(model))},
        {"isLaptop", isLaptop(model)},
        {"chipName", chipName},
        {"hasBattery", hasBattery},
        {"chargingPortSide", std::string(caseName(layout.chargingPortSide()))},
        {"chargingPortPosition", layout.chargingPortPosition()},
    };
}

}  // namespace pelmox::probe
