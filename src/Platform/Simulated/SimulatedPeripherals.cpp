/*
 * Translates the attached devices between the machine file's JSON and the lists in memory, in both
 * directions. Reading gives each object its own MachineFieldReader, whose path grows with the
 * nesting, so an error names the exact field; the first bad value throws and no partial result is
 * returned. Each device keeps the JSON object it was read from, and writing starts from that copy,
 * so unknown keys survive a round trip. The built-in devices are JSON text that takes the same
 * reading path and so passes the same checks.
 */
#include "Platform/Simulated/SimulatedPeripherals.h"

#include <set>
#include <utility>

#include "Platform/Simulated/SimulatedMachine.h"

namespace pelmox {
namespace {

using nlohmann::json;
using Reader = MachineFieldReader;

void requirePeripheralField(bool condition, const std::string& message) { Reader::require(condition, message); }

// An absent value passes, since there is nothing to check.
void requireRange(const Reader& reader, const char* key, const std::optional<std::int64_t>& value,
                  std::int64_t low, std::int64_t high) {
    if (value) reader.requireInRange(key, *value, low, high);
}

// Index 1 of "devices" under "usbDevices[0]." gives "usbDevices[0].devices[1]".
std::string itemPath(const std::string& parentPath, const char* list, std::size_t index) {
    return parentPath + list + "[" + std::to_string(index) + "]";
}

// Calls `read(reader, object)` for every object of the list under `key`.
template <typename Read>
void forEachObject(const Reader& parent, const char* key, Read read) {
    // A missing list means no calls, while a value of another kind, null included, throws in
    // array().
    const json* list = parent.array(key);
    if (list == nullptr) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string path = itemPath(parent.path(), key, i);
        if (!(*list)[i].is_object()) throw std::invalid_argument("machine file: \"" + path + "\" must be an object");
        // The added dot lets the reader append a key directly, as in "usbDevices[0].hubPort".
        read(Reader((*list)[i], path + "."), (*list)[i]);
    }
}

// Ports count from 1. With the default ports, 1 is MagSafe and gives false, 2 to 4 give true, and
// 0 or 5 is out of bounds. The lower bound is tested first, so a negative number never reaches the
// cast to an unsigned size.
bool isUSBPort(const std::vector<SimulatedPort>& ports, std::int64_t number) {
    if (number < 1 || static_cast<std::size_t>(number) > ports.size()) return false;
    return !ports[static_cast<std::size_t>(number) - 1].isMagSafe();
}

// Reads all fields first and checks ranges afterwards, so the default kept for a missing key is
// checked as well. The device's port, its source object and its children are left to
// readUSBList().
void readUSBFields(const Reader& r, SimulatedUSBDevice& d) {
    r.read("hubPort", d.hubPort);
    r.read("name", d.name);
    r.read("vendorName", d.vendorName);
    r.read("vendorID", d.vendorID);
    r.read("productID", d.productID);
    r.read("class", d.deviceClass);
    r.read("subClass", d.deviceSubClass);
    r.read("speed", d.speed);
    r.read("bcdUSB", d.bcdUSB);
    r.read("bcdDevice", d.bcdDevice);
    r.read("serialNumber", d.serialNumber);
    r.read("busPowerAvailable_mA", d.busPowerAvailable_mA);
    r.read("busPowerUsed_mA", d.busPowerUsed_mA);
    r.read("linkSpeed_bps", d.linkSpeed_bps);
    r.read("portCurrentLimit_mA", d.portCurrentLimit_mA);
    r.read("powerSinkAllocation_mA", d.powerSinkAllocation_mA);
    r.read("powerSinkCapability_mA", d.powerSinkCapability_mA);
    // A hub port must fit one hex digit of the location identifier built by
    // SimulatedPeripheralEntries::locationID(), and 15 is the largest that does.
    r.requireInRange("hubPort", d.hubPort, 1, 15);
    r.requireInRange("vendorID", d.vendorID, 0, 0xFFFF);
    r.requireInRange("productID", d.productID, 0, 0xFFFF);
    r.requireInRange("class", d.deviceClass, 0, 255);
    r.requireInRange("subClass", d.deviceSubClass, 0, 255);
    requireRange(r, "speed", d.speed, 0, 5);
    requireRange(r, "bcdUSB", d.bcdUSB, 0, 0xFFFF);
    requireRange(r, "bcdDevice", d.bcdDevice, 0, 0xFFFF);
    // One ceiling for all the current fields: 100,000 mA, or 100 A.
    constexpr std::int64_t maxCurrent = 100'000;
    requireRange(r, "busPowerAvailable_mA", d.busPowerAvailable_mA, 0, maxCurrent);
    requireRange(r, "busPowerUsed_mA", d.busPowerUsed_mA, 0, maxCurrent);
    requireRange(r, "portCurrentLimit_mA", d.portCurrentLimit_mA, 0, maxCurrent);
    requireRange(r, "powerSinkAllocation_mA", d.powerSinkAllocation_mA, 0, maxCurrent);
    requireRange(r, "powerSinkCapability_mA", d.powerSinkCapability_mA, 0, maxCurrent);
    requireRange(r, "linkSpeed_bps", d.linkSpeed_bps, 0, 1'000'000'000'000);
}

// Reads the devices behind one hub (or, at tier 1, behind the Mac's root hubs).
std::vector<SimulatedUSBDevice> readUSBList(const Reader& parent, const char* key, std::size_t tier,
                                            const std::vector<SimulatedPort>& ports) {
    std::vector<SimulatedUSBDevice> devices;
    // The set belongs to this one list, so the same hub port may appear again behind another hub.
    // At the top level the Mac port is part of the pair: hub port 1 may be used on both port 3 and
    // port 4, but not twice on port 3.
    std::set<std::pair<std::int64_t, std::int64_t>> taken;  // (Mac port, hub port)
    forEachObject(parent, key, [&](const Reader& r, const json& object) {
        // Ends the recursion before a device would lie too deep. It runs for each object, so an
        // empty list one tier further down raises no error.
        requirePeripheralField(tier <= SimulatedUSBDevice::maxTiers,
                "\"" + r.path() + "\" lies deeper than six hub tiers below the Mac");
        SimulatedUSBDevice device;
        // The copy still holds the "devices" list as read; usbJson() replaces or erases it when
        // writing.
        device.source = object;
        if (tier == 1) {
            // Unlike the other fields, the port has no default to fall back on: without it the
            // device has no place on the Mac. On a nested device a "port" key is not read, because
            // the top-level device above it decides.
            if (r.find("port") == nullptr) r.fail("port", "present on a top-level device");
            r.read("port", device.port);
            if (!isUSBPort(ports, device.port)) r.fail("port", "the number of a USB-C port of \"ports\", from 1");
        }
        readUSBFields(r, device);
        // insert() reports false for a pair already in the set. This must follow readUSBFields(),
        // which fills in the hub port.
        requirePeripheralField(taken.insert({device.port, device.hubPort}).second,
                "\"" + r.path() + "hubPort\" repeats the port of another device on the same hub");
        // Children are read before the hub test below, so a faulty child is reported first. An
        // empty "devices" list is accepted on a device that is not a hub.
        device.devices = readUSBList(r, "devices", tier + 1, ports);
        requirePeripheralField(device.devices.empty() || device.deviceClass == 9,
                "\"" + r.path() + "devices\" needs a hub (\"class\" 9)");
        devices.push_back(std::move(device));
    });
    return devices;
}

std::vector<SimulatedWirelessDevice> readWireless(const Reader& root) {
    std::vector<SimulatedWirelessDevice> devices;
    forEachObject(root, "wirelessDevices", [&](const Reader& r, const json& object) {
        SimulatedWirelessDevice d;
        d.source = object;
        r.read("name", d.name);
        r.read("category", d.category);
        r.read("transport", d.transport);
        r.read("vendorName", d.vendorName);
        r.read("vendorID", d.vendorID);
        r.read("productID", d.productID);
        r.read("serialNumber", d.serialNumber);
        r.read("address", d.address);
        r.read("battery", d.battery);
        // Checked after reading, so a default category goes through the same test. These are the
        // four categories that the registry entries have usages for.
        if (d.category != "mouse" && d.category != "keyboard" && d.category != "trackpad" &&
            d.category != "gameController") {
            r.fail("category", "\"mouse\", \"keyboard\", \"trackpad\" or \"gameController\"");
        }
        r.requireInRange("vendorID", d.vendorID, 0, 0xFFFF);
        r.requireInRange("productID", d.productID, 0, 0xFFFF);
        requireRange(r, "battery", d.battery, 0, 100);
        devices.push_back(std::move(d));
    });
    return devices;
}

// Reads the batteries as a list of their own; nothing here ties them to the wireless devices, so a
// keyboard's charge may appear in both lists and a change must be made in each.
std::vector<SimulatedBluetoothBattery> readBatteries(const Reader& root) {
    std::vector<SimulatedBluetoothBattery> batteries;
    forEachObject(root, "bluetoothBatteries", [&](const Reader& r, const json& object) {
        SimulatedBluetoothBattery b;
        b.source = object;
        // The charge is not optional in the structure, so without this test a missing key would
        // pass off the default as a reading.
        if (r.find("battery") == nullptr) r.fail("battery", "present");
        r.read("name", b.name);
        r.read("battery", b.battery);
        r.read("serialNumber", b.serialNumber);
        r.read("address", b.address);
        r.requireInRange("battery", b.battery, 0, 100);
        batteries.push_back(std::move(b));
    });
    return batteries;
}

// Writes the value or removes the key. Removal matters because `out` starts as a copy of the
// source object: a value cleared since reading would otherwise come back from the file's old text.
template <typename T>
void put(json& out, const char* key, const std::optional<T>& value) {
    if (value) {
        out[key] = *value;
    } else {
        out.erase(key);
    }
}

// Lays the known fields over the object the device was read from, so keys that were not understood
// stay as they were.
json usbJson(const SimulatedUSBDevice& d, bool topLevel) {
    // A device whose source is not an object starts from an empty one.
    json out = d.source.is_object() ? d.source : json::object();
    // Nested devices get no port written, matching readUSBList(), which reads it at the top level
    // only.
    if (topLevel) out["port"] = d.port;
    out["hubPort"] = d.hubPort;
    put(out, "name", d.name);
    put(out, "vendorName", d.vendorName);
    out["vendorID"] = d.vendorID;
    out["productID"] = d.productID;
    out["class"] = d.deviceClass;
    out["subClass"] = d.deviceSubClass;
    put(out, "speed", d.speed);
    put(out, "bcdUSB", d.bcdUSB);
    put(out, "bcdDevice", d.bcdDevice);
    put(out, "serialNumber", d.serialNumber);
    put(out, "busPowerAvailable_mA", d.busPowerAvailable_mA);
    put(out, "busPowerUsed_mA", d.busPowerUsed_mA);
    put(out, "linkSpeed_bps", d.linkSpeed_bps);
    put(out, "portCurrentLimit_mA", d.portCurrentLimit_mA);
    put(out, "powerSinkAllocation_mA", d.powerSinkAllocation_mA);
    put(out, "powerSinkCapability_mA", d.powerSinkCapability_mA);
    // Without the erase, children removed in memory would reappear from the source copy.
    if (d.devices.empty()) {
        out.erase("devices");
    } else {
        json children = json::array();
        // The list is rebuilt from the devices in memory, in their order; each child brings its
        // own unknown keys from its own source.
        for (const auto& child : d.devices) children.push_back(usbJson(child, false));
        out["devices"] = std::move(children);
    }
    return out;
}

// Works as usbJson() does, from the source copy; a device without a battery value loses the
// "battery" key.
json wirelessJson(const SimulatedWirelessDevice& d) {
    json out = d.source.is_object() ? d.source : json::object();
    put(out, "name", d.name);
    out["category"] = d.category;
    out["transport"] = d.transport;
    put(out, "vendorName", d.vendorName);
    out["vendorID"] = d.vendorID;
    out["productID"] = d.productID;
    put(out, "serialNumber", d.serialNumber);
    put(out, "address", d.address);
    put(out, "battery", d.battery);
    return out;
}

// Here "battery" is always written, as readBatteries() refuses an entry without it.
json batteryJson(const SimulatedBluetoothBattery& b) {
    json out = b.source.is_object() ? b.source : json::object();
    put(out, "name", b.name);
    out["battery"] = b.battery;
    put(out, "serialNumber", b.serialNumber);
    put(out, "address", b.address);
    return out;
}

// The built-in devices, in the machine file's own form.
const json& defaultDocument() {
    // Parsed once, on the first call, and shared by reference afterwards. JSON has no hexadecimal
    // numbers, so identifiers and bcd fields stand in decimal: a "bcdUSB" of 800 is 0x320. A
    // change here must still pass readUSBList(): every top-level port has to be a USB-C port of
    // the default machine, and only class 9 devices may have children.
    static const json document = json::parse(R"({
  "usbDevices": [
    {"port": 3, "hubPort": 1, "name": "USB3.1 Hub", "vendorName": "VIA Labs, Inc.", "vendorID": 8457,
     "productID": 2082, "class": 9, "speed": 4, "bcdUSB": 800, "bcdDevice": 37139, "linkSpeed_bps": 10000000000,
     "devices": [
       {"hubPort": 1, "name": "Portable SSD T7", "vendorName": "Samsung", "vendorID": 1256, "productID": 16385,
        "speed": 4, "bcdUSB": 800, "bcdDevice": 256, "serialNumber": "S5SXNS0T701234X",
        "busPowerAvailable_mA": 900, "busPowerUsed_mA": 896, "linkSpeed_bps": 10000000000,
        "powerSinkAllocation_mA": 896, "powerSinkCapability_mA": 900},
       {"hubPort": 4, "name": "USB3.1 Hub", "vendorName": "LG Electronics Inc.", "vendorID": 1086,
        "productID": 39520, "class": 9, "speed": 3, "bcdUSB": 784, "linkSpeed_bps": 5000000000,
        "devices": [
          {"hubPort": 1, "name": "LG UltraFine Display", "vendorName": "LG Electronics Inc.", "vendorID": 1086,
           "productID": 39536, "speed": 2, "bcdUSB": 512, "bcdDevice": 1,
           "busPowerAvailable_mA": 500, "busPowerUsed_mA": 2}
        ]}
     ]},
    {"port": 3, "hubPort": 2, "name": "USB2.0 Hub", "vendorName": "VIA Labs, Inc.", "vendorID": 8457,
     "productID": 10274, "class": 9, "speed": 2, "bcdUSB": 528, "bcdDevice": 37139,
     "devices": [
       {"hubPort": 3, "name": "USB Audio Device", "vendorName": "C-Media Electronics Inc.", "vendorID": 3468,
        "productID": 20, "speed": 1, "bcdUSB": 272, "bcdDevice": 256,
        "busPowerAvailable_mA": 500, "busPowerUsed_mA": 100},
       {"hubPort": 5, "name": "TS4 Billboard", "vendorName": "CalDigit", "vendorID": 8584, "productID": 2766,
        "class": 17, "speed": 2, "bcdUSB": 513}
     ]}
  ],
  "wirelessDevices": [
    {"name": "Magic Keyboard", "category": "keyboard", "transport": "Bluetooth Low Energy",
     "vendorName": "Apple Inc.", "vendorID": 76, "productID": 666, "serialNumber": "F0T93300ABCD",
     "address": "a4-83-e7-5b-2c-01", "battery": 82},
    {"name": "Magic Mouse", "category": "mouse", "transport": "Bluetooth Low Energy",
     "vendorName": "Apple Inc.", "vendorID": 76, "productID": 617, "serialNumber": "F0T93300WXYZ",
     "address": "a4-83-e7-5b-2c-02"}
  ],
  "bluetoothBatteries": [
    {"name": "Magic Keyboard", "battery": 82, "serialNumber": "F0T93300ABCD", "address": "a4-83-e7-5b-2c-01"},
    {"name": "Magic Mouse", "battery": 64, "serialNumber": "F0T93300WXYZ", "address": "a4-83-e7-5b-2c-02"}
  ]
})");
    return document;
}

}  // namespace

SimulatedPeripherals SimulatedPeripherals::defaults() {
    // Built on the first call; later calls copy the finished result, so a caller may change its
    // own copy freely.
    static const SimulatedPeripherals built = [] {
        // A plain SimulatedMachine leaves its peripherals without the built-in devices. If its
        // construction called defaults(), this static would be entered again while still being
        // initialised, which C++ does not allow.
        const SimulatedMachine machine;  // its default ports
        return fromJson(Reader(defaultDocument(), ""), machine.ports, SimulatedPeripherals{});
    }();
    return built;
}

// Treats the three lists independently: a list present in the file replaces the default list as a
// whole, without merging, and a missing one keeps the default. A file with only "usbDevices": []
// therefore has no USB devices but keeps the default wireless devices and batteries.
SimulatedPeripherals SimulatedPeripherals::fromJson(const MachineFieldReader& root,
                                                    const std::vector<SimulatedPort>& ports,
                                                    SimulatedPeripherals defaults) {
    SimulatedPeripherals out = std::move(defaults);
    if (root.array("usbDevices") != nullptr) {
        out.usbDevices = readUSBList(root, "usbDevices", 1, ports);
    } else {
        // A machine with other ports than the built-in one keeps the devices that still fit.
        std::erase_if(out.usbDevices, [&](const SimulatedUSBDevice& d) { return !isUSBPort(ports, d.port); });
    }
    if (root.array("wirelessDevices") != nullptr) out.wirelessDevices = readWireless(root);
    if (root.array("bluetoothBatteries") != nullptr) out.bluetoothBatteries = readBatteries(root);
    return out;
}

// Sets the three lists in `root` and leaves its other keys alone. An empty list is written as []
// and not left out, because fromJson() takes a missing key as a request for the defaults, and
// devices that had been removed would return at the next read.
void SimulatedPeripherals::writeJson(json& root) const {
    json usb = json::array();
    for (const auto& d : usbDevices) usb.push_back(usbJson(d, true));
    json wireless = json::array();
    for (const auto& d : wirelessDevices) wireless.push_back(wirelessJson(d));
    json batteries = json::array();
    for (const auto& b : bluetoothBatteries) batteries.push_back(batteryJson(b));
    root["usbDevices"] = std::move(usb);
    root["wirelessDevices"] = std::move(wireless);
    root["bluetoothBatteries"] = std::move(batteries);
}

}  // namespace pelmox
