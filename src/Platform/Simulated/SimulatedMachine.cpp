/*
 * Turns the machine file's JSON into a checked SimulatedMachine and back again. Reading runs from
 * bounded text to a parsed document to fromJson, which lays the document over a default machine
 * and throws at the first value that breaks a rule, so a caller gets a complete machine or none.
 * The document itself travels along in the machine, and toJson writes the present values over it,
 * which keeps keys this code doesn't know. Small helpers convert between wall time, file seconds
 * and UTC days, and derive what the adapter offers from its wattage.
 */
#include "Platform/Simulated/SimulatedMachine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/BoundedJson.h"
#include "Platform/Values/NumericConversion.h"
#include "Platform/Simulated/SimulatedMachineFields.h"
#include "Platform/Simulated/SimulatedPeripherals.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

using nlohmann::json;
using FieldReader = MachineFieldReader;

// Temperatures a battery may report at all, °C.
constexpr double minTemperature_C = -40;
constexpr double maxTemperature_C = 100;
constexpr std::int64_t maxPackVoltage_mV = 100'000;
constexpr std::int64_t maxDay = 1'000'000;  // days since 1970: far beyond any clock

// Lets checks that span several keys, or compare with fixed words, fail the same way as the
// reader's own.
void require(bool condition, const std::string& message) { MachineFieldReader::require(condition, message); }

// A list in the file replaces the given ports as a whole instead of merging with them, and each
// entry starts from a fresh SimulatedPort. Without the key the given ports stand. An empty list is
// refused because the adapter's port number must name an entry.
std::vector<SimulatedPort> readPorts(const FieldReader& root, std::vector<SimulatedPort> ports) {
    const json* list = root.find("ports");
    if (list == nullptr) return ports;
    if (!list->is_array() || list->empty()) root.fail("ports", "a non-empty array");
    ports.clear();
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Messages count from zero, as JSON does, so a bad second entry is reported as
        // "ports[1].kind", while "adapter.port" calls that same port 2.
        const std::string path = "ports[" + std::to_string(i) + "]";
        if (!(*list)[i].is_object()) root.fail(path, "an object");
        FieldReader reader((*list)[i], path + ".");
        SimulatedPort port;
        reader.read("kind", port.kind);
        reader.read("thunderbolt", port.thunderbolt);
        require(port.kind == "USB-C" || port.kind == "MagSafe 3",
                "\"" + path + ".kind\" must be \"USB-C\" or \"MagSafe 3\"");
        ports.push_back(port);
    }
    return ports;
}

// The port number counts from 1 and is held against the ports of the same document: with two
// ports, 1 and 2 pass. The ranges apply to a disconnected adapter as well.
void readAdapter(const FieldReader& reader, SimulatedAdapter& a, std::size_t portCount) {
    reader.read("connected", a.connected);
    reader.readInRange("port", a.port, 1, static_cast<std::int64_t>(portCount));
    reader.readInRange("watts", a.watts, 1, 1000);
    reader.read("description", a.description);
    reader.read("cable", a.cable);
    reader.readInRange("vendorID", a.vendorID, 0, 0xFFFF);
    reader.readInRange("productID", a.productID, 0, 0xFFFF);
    reader.readInRange("adapterID", a.adapterID, 0, 0xFFFF'FFFF);
    reader.readInRange("pdSpecRevision", a.pdSpecRevision, 1, 3);
    require(a.cable == "Passive" || a.cable == "Active" || a.cable == "Optical",
            "\"adapter.cable\" must be \"Passive\", \"Active\" or \"Optical\"");
}

void readLifetime(const FieldReader& reader, SimulatedBatteryLifetime& l) {
    // The bare minTemperature_C and maxTemperature_C are this file's limits; the members of the
    // same name are recorded values tested against them.
    reader.readInRange("averageTemperature_C", l.averageTemperature_C, minTemperature_C, maxTemperature_C);
    reader.readInRange("minTemperature_C", l.minTemperature_C, minTemperature_C, maxTemperature_C);
    reader.readInRange("maxTemperature_C", l.maxTemperature_C, minTemperature_C, maxTemperature_C);
    reader.readInRange("minPackVoltage_mV", l.minPackVoltage_mV, 0, maxPackVoltage_mV);
    reader.readInRange("maxPackVoltage_mV", l.maxPackVoltage_mV, 0, maxPackVoltage_mV);
}

// Every number has a range in which the battery model and the readings built from it stay
// meaningful; the message names the key and the range.
void readBattery(const FieldReader& reader, SimulatedBatteryState& b) {
    reader.read("installed", b.installed);
    reader.read("serial", b.serial);
    reader.readInRange("cellCount", b.cellCount, 1, 16);
    reader.readInRange("designCapacity_mAh", b.designCapacity_mAh, 100, 100'000);
    // A pack holds at most a little more than it was designed for: health stays plausible.
    const auto maxNominal = b.designCapacity_mAh * 6 / 5;
    // Checked by hand because the limit depends on the design capacity read just before: 5000 mAh
    // allows up to 6000. The check also covers a value the file left out, so lowering the design
    // capacity alone can make a document invalid.
    reader.read("nominalCapacity_mAh", b.nominalCapacity_mAh);
    if (b.nominalCapacity_mAh < 1 || b.nominalCapacity_mAh > maxNominal) {
        reader.fail("nominalCapacity_mAh", (FieldReader::rangeText(1, maxNominal) +
                                            " (at most 120 % of \"battery.designCapacity_mAh\")")
                                               .c_str());
    }
    reader.readInRange("designCycleCount", b.designCycleCount, 1, 100'000);
    reader.read("charge_mAh", b.charge_mAh);
    // Must follow the nominal capacity, its upper limit. A charge equal to that capacity is a full
    // battery and passes.
    require(b.charge_mAh >= 0 && b.charge_mAh <= static_cast<double>(b.nominalCapacity_mAh),
            "\"battery.charge_mAh\" must lie between 0 and \"battery.nominalCapacity_mAh\"");
    reader.readInRange("cycleCount", b.cycleCount, 0, 100'000);
    reader.read("cycleProgress_mAh", b.cycleProgress_mAh);
    // The upper end is excluded here: with a design capacity of 5000 mAh, 4999.9 passes and 5000
    // does not. Negating the whole condition also turns away NaN, for which every comparison is
    // false.
    if (!(b.cycleProgress_mAh >= 0 && b.cycleProgress_mAh < static_cast<double>(b.designCapacity_mAh))) {
        reader.fail("cycleProgress_mAh", "at least 0 and below \"battery.designCapacity_mAh\"");
    }
    reader.readInRange("temperature_C", b.temperature_C, minTemperature_C, maxTemperature_C);
    reader.readInRange("operatingHours", b.operatingHours, 0.0, 1e6);
    reader.readInRange("dailyMinSoc", b.dailyMinSoc, 0, 100);
    reader.readInRange("dailyMaxSoc", b.dailyMaxSoc, 0, 100);
    require(b.dailyMinSoc <= b.dailyMaxSoc, "\"battery.dailyMinSoc\" must not exceed \"battery.dailyMaxSoc\"");
    reader.readInRange("socDay", b.socDay, 0, maxDay);
    readLifetime(FieldReader::child(reader, "lifetime"), b.lifetime);
}

// Extra keys of a port are carried over by position, not by kind, so reordering the ports leaves
// those keys at their old index. Entries beyond the present count are dropped; added ports start
// empty.
json portsJson(const std::vector<SimulatedPort>& ports, const json& previous) {
    json list = json::array();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        json port = (previous.is_array() && i < previous.size() && previous[i].is_object()) ? previous[i]
                                                                                             : json::object();
        port["kind"] = ports[i].kind;
        port["thunderbolt"] = ports[i].thunderbolt;
        list.push_back(std::move(port));
    }
    return list;
}

json& objectAt(json& parent, const char* key) {
    // Indexing a string, number or array by key would throw, so anything but an object gives way
    // to an empty one. The returned reference points into the parent, and writes through it change
    // the document.
    if (!parent.contains(key) || !parent[key].is_object()) parent[key] = json::object();
    return parent[key];
}

}  // namespace

double secondsSinceEpoch(WallTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::int64_t utcDay(WallTime time) {
    // Rounds down rather than toward zero, so one second before 1970 is day -1 and not day 0;
    // second 86399 is day 0 and 86400 is day 1. A result that does not fit the integer becomes 0.
    return truncatedInteger<std::int64_t>(std::floor(secondsSinceEpoch(time) / 86400)).value_or(0);
}

bool isFileTime(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 && seconds <= latestFileTimeSeconds;
}

// Expects seconds that passed isFileTime: converting a floating-point value beyond the range of
// integer clock ticks is undefined.
WallTime wallTimeFromSeconds(double seconds) {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds)));
}

SimulatedMachine SimulatedMachine::defaults(WallTime now) {
    SimulatedMachine machine;
    machine.updatedAt = now;
    // Taken from the same instant as updatedAt, so the new machine's day and time agree.
    machine.battery.socDay = utcDay(now);
    machine.peripherals = SimulatedPeripherals::defaults();
    return machine;
}

json SimulatedMachine::parseDocument(std::string_view text) {
    // Checked before parsing, so oversized text costs no parse.
    if (text.size() > maxFileBytes) {
        throw std::invalid_argument("machine file: larger than " + std::to_string(maxFileBytes) + " bytes");
    }
    auto parsed = BoundedJson::parse(text, maxNesting);
    if (!parsed.parsed()) throw std::invalid_argument("machine file: " + parsed.problem);
    // A member of a local is not moved on return by itself; without the move the whole document
    // would be copied.
    return std::move(parsed.document);
}

json SimulatedMachine::readDocument(const std::filesystem::path& path) {
    std::string problem;
    const auto text = readRegularFile(path, maxFileBytes, &problem);
    // Separates bad content (invalid_argument, as from parsing) from a file that can't be read
    // (runtime_error). The choice hangs on the wording of readRegularFile's problem text, so
    // changing that wording changes the exception type.
    if (!text && problem.starts_with("larger than")) throw std::invalid_argument("machine file: " + problem);
    if (!text) throw std::runtime_error("cannot read " + path.string() + ": " + problem);
    return parseDocument(*text);
}

SimulatedMachine SimulatedMachine::fromJson(const json& document, WallTime now) {
    if (!document.is_object()) throw std::invalid_argument("machine file: the document must be an object");
    SimulatedMachine machine = defaults(now);
    FieldReader root(document, "");
    // Set beforehand so that a document without the key counts as the current format.
    std::int64_t version = currentFormatVersion;
    root.read("formatVersion", version);
    require(version == currentFormatVersion, "\"formatVersion\" must be 1");
    // A document without the key is taken to describe the machine at `now`, leaving no elapsed
    // time to catch up on.
    double updatedAt = secondsSinceEpoch(now);
    root.read("updatedAt", updatedAt);
    require(isFileTime(updatedAt), "\"updatedAt\" must be seconds since 1970, up to 4102444800 (2100)");
    machine.updatedAt = wallTimeFromSeconds(updatedAt);
    root.read("modelIdentifier", machine.modelIdentifier);
    root.read("chip", machine.chip);
    root.read("modelName", machine.modelName);
    root.readInRange("loadWatts", machine.loadWatts, 0.0, 1000.0);
    // Ports come first: the adapter's range and the peripherals are both read against them.
    machine.ports = readPorts(root, machine.ports);
    readAdapter(FieldReader::child(root, "adapter"), machine.adapter, machine.ports.size());
    readBattery(FieldReader::child(root, "battery"), machine.battery);
    machine.peripherals = SimulatedPeripherals::fromJson(root, machine.ports, *machine.peripherals);
    machine.system = SimulatedSystemState::fromJson(document);
    // Kept whole, unknown keys included, as the base for toJson.
    machine.source = document;
    return machine;
}

json SimulatedMachine::toJson() const {
    // Known keys are overwritten with present values and the rest survive. Keys the file had
    // omitted appear after the first write, since their defaults are written out too.
    json out = source->is_object() ? *source : json::object();
    out["formatVersion"] = currentFormatVersion;
    out["updatedAt"] = secondsSinceEpoch(updatedAt);
    out["modelIdentifier"] = modelIdentifier;
    out["chip"] = chip;
    out["modelName"] = modelName;
    out["loadWatts"] = loadWatts;
    out["ports"] = portsJson(ports, out.contains("ports") ? out["ports"] : json());
    json& a = objectAt(out, "adapter");
    a["connected"] = adapter.connected;
    a["port"] = adapter.port;
    a["watts"] = adapter.watts;
    a["description"] = adapter.description;
    a["cable"] = adapter.cable;
    a["vendorID"] = adapter.vendorID;
    a["productID"] = adapter.productID;
    a["adapterID"] = adapter.adapterID;
    a["pdSpecRevision"] = adapter.pdSpecRevision;
    json& b = objectAt(out, "battery");
    b["installed"] = battery.installed;
    b["serial"] = battery.serial;
    b["cellCount"] = battery.cellCount;
    b["designCapacity_mAh"] = battery.designCapacity_mAh;
    b["nominalCapacity_mAh"] = battery.nominalCapacity_mAh;
    b["designCycleCount"] = battery.designCycleCount;
    b["charge_mAh"] = battery.charge_mAh;
    b["cycleCount"] = battery.cycleCount;
    b["cycleProgress_mAh"] = battery.cycleProgress_mAh;
    b["temperature_C"] = battery.temperature_C;
    b["operatingHours"] = battery.operatingHours;
    b["dailyMinSoc"] = battery.dailyMinSoc;
    b["dailyMaxSoc"] = battery.dailyMaxSoc;
    b["socDay"] = battery.socDay;
    json& l = objectAt(b, "lifetime");
    l["averageTemperature_C"] = battery.lifetime.averageTemperature_C;
    l["minTemperature_C"] = battery.lifetime.minTemperature_C;
    l["maxTemperature_C"] = battery.lifetime.maxTemperature_C;
    l["minPackVoltage_mV"] = battery.lifetime.minPackVoltage_mV;
    l["maxPackVoltage_mV"] = battery.lifetime.maxPackVoltage_mV;
    peripherals->writeJson(out);
    system.writeJson(out);
    return out;
}

// Millivolts and milliamperes: each current is the wattage divided by the voltage, rounded down,
// and capped at 3000 mA, or 5000 mA at 20 V. For 30 W this gives 3000, 3000, 2000 and 1500 mA; for
// 140 W the 20 V offer stops at 5000 instead of 7000.
std::array<SimulatedPDProfile, 4> SimulatedAdapter::profiles() const {
    std::array<SimulatedPDProfile, 4> offers{};
    constexpr std::array<std::int64_t, 4> voltages{5000, 9000, 15000, 20000};
    for (std::size_t i = 0; i < voltages.size(); ++i) {
        const std::int64_t ceiling = voltages[i] == 20000 ? 5000 : 3000;
        offers[i] = {voltages[i], std::min(ceiling, watts * 1'000'000 / voltages[i])};
    }
    return offers;
}

// Null when nothing is connected or the number names no port; the range is tested again because
// the fields can change after reading. The pointer refers into `ports` and lasts only until that
// vector is changed or the machine goes away.
const SimulatedPort* SimulatedMachine::chargingPort() const {
    if (!adapter.connected || adapter.port < 1 || static_cast<std::size_t>(adapter.port) > ports.size()) {
        return nullptr;
    }
    return &ports[static_cast<std::size_t>(adapter.port) - 1];
}

}  // namespace pelmox
