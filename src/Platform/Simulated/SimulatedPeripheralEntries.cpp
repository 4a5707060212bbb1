/*
 * Builds the registry entries of the attached devices: add() walks the USB tree depth first, then
 * appends flat entries for the wireless devices and the accessory batteries. The recursion in
 * addUSB() carries the stack of hub ports, from which locationID() is computed, and an address
 * counter per Mac port. An optional field without a value leaves its key out of the entry, so
 * whoever reads the registry finds no key instead of a zero.
 */
#include "Platform/Simulated/SimulatedPeripheralEntries.h"

#include <map>
#include <utility>

namespace pelmox {
namespace {

using Dict = PropertyDictionary;

template <typename T>
void putOptional(Dict& props, const char* key, const std::optional<T>& value) {
    if (value) props[key] = PropertyValue(*value);
}

// Both spellings of each text, as the registry carries them.
void putTexts(Dict& props, const SimulatedUSBDevice& d) {
    if (d.name) {
        props["kUSBProductString"] = *d.name;
        props["USB Product Name"] = *d.name;
    }
    if (d.vendorName) {
        props["kUSBVendorString"] = *d.vendorName;
        props["USB Vendor Name"] = *d.vendorName;
    }
    if (d.serialNumber) {
        props["kUSBSerialNumberString"] = *d.serialNumber;
        props["USB Serial Number"] = *d.serialNumber;
    }
}

// The registry counts bus power in units of 2 mA.
void putPower(Dict& props, const SimulatedUSBDevice& d) {
    // Integer division rounds down: 900 mA becomes 450 units.
    if (d.busPowerAvailable_mA) props["Bus Power Available"] = *d.busPowerAvailable_mA / 2;
    if (d.busPowerUsed_mA) {
        // An odd draw is split so that nothing is lost: 101 mA gives 50 units and a remainder of
        // 1, 896 mA gives 448 and 0.
        props["Bus Power Used"] = *d.busPowerUsed_mA / 2;
        props["ExtraPowerUsed"] = *d.busPowerUsed_mA % 2;
    }
    // These three keep their milliamps and are not halved.
    putOptional(props, "kUSBWakePortCurrentLimit", d.portCurrentLimit_mA);
    putOptional(props, "UsbPowerSinkAllocation", d.powerSinkAllocation_mA);
    putOptional(props, "UsbPowerSinkCapability", d.powerSinkCapability_mA);
}

Dict usbProperties(const SimulatedUSBDevice& d, std::int64_t location, std::int64_t address) {
    Dict props{
        {"idVendor", d.vendorID},
        {"idProduct", d.productID},
        {"bDeviceClass", d.deviceClass},
        {"bDeviceSubClass", d.deviceSubClass},
        {"locationID", location},
        {"USB Address", address},
    };
    putTexts(props, d);
    putPower(props, d);
    putOptional(props, "Device Speed", d.speed);
    putOptional(props, "bcdUSB", d.bcdUSB);
    putOptional(props, "bcdDevice", d.bcdDevice);
    putOptional(props, "UsbLinkSpeed", d.linkSpeed_bps);
    return props;
}

// Adds `devices` and everything behind them, depth first. Each Mac port is its own bus, so
// addresses count from 1 per port.
void addUSB(RegistryTree& tree, const std::vector<SimulatedUSBDevice>& devices, std::int64_t macPort,
            std::vector<std::int64_t>& path, std::optional<RegistryEntryID> parent,
            std::map<std::int64_t, std::int64_t>& nextAddress) {
    for (const auto& device : devices) {
        // The recursion hands the Mac port down, because the file gives a port for top-level
        // devices only.
        const std::int64_t port = parent ? macPort : device.port;
        path.push_back(device.hubPort);
        const auto location = SimulatedPeripheralEntries::locationID(port, path);
        // A port's counter starts at 0 and is raised before use. On one port, a hub gets 1, its
        // first child 2, that child's children follow, and only then comes the hub's second child.
        const auto address = ++nextAddress[port];
        // The entry must exist before the recursion, since its identifier is the parent of the
        // devices behind it.
        const auto entry = tree.add({"IOUSBHostDevice", {"IOUSBDevice", "IOService"},
                                     usbProperties(device, location, address)},
                                    parent);
        addUSB(tree, device.devices, port, path, entry, nextAddress);
        // Undoes the push above, so the next sibling starts from the path of their common hub.
        path.pop_back();
    }
}

// Usage page and usage for a category; one that matches no test is reported as a keyboard.
std::pair<std::int64_t, std::int64_t> usage(const std::string& category) {
    if (category == "mouse") return {1, 2};
    if (category == "gameController") return {1, 5};
    if (category == "trackpad") return {13, 5};
    return {1, 6};  // keyboard
}

Dict hidProperties(const SimulatedWirelessDevice& d) {
    const auto [page, use] = usage(d.category);
    Dict props{
        {"Transport", d.transport},
        {"PrimaryUsagePage", page},
        {"PrimaryUsage", use},
        {"VendorID", d.vendorID},
        {"ProductID", d.productID},
    };
    putOptional(props, "Product", d.name);
    putOptional(props, "Manufacturer", d.vendorName);
    putOptional(props, "SerialNumber", d.serialNumber);
    putOptional(props, "DeviceAddress", d.address);
    putOptional(props, "BatteryPercent", d.battery);
    return props;
}

Dict batteryProperties(const SimulatedBluetoothBattery& b) {
    Dict props{{"BatteryPercent", b.battery}};
    putOptional(props, "Product", b.name);
    putOptional(props, "SerialNumber", b.serialNumber);
    putOptional(props, "DeviceAddress", b.address);
    return props;
}

}  // namespace

// Puts the Mac port in the top byte and one hub port in each of the six hex digits below it. Port
// 3 with hub ports 1, 4, 1 gives 0x03000000, 0x03100000, 0x03140000 and at last 0x03141000.
std::int64_t SimulatedPeripheralEntries::locationID(std::int64_t macPort, const std::vector<std::int64_t>& hubPorts) {
    std::int64_t location = (macPort & 0xFF) << 24;
    int shift = 20;
    for (auto hubPort : hubPorts) {
        // Six digits are used up after shift 0; a seventh tier would need a negative shift, so
        // deeper ports are ignored.
        if (shift < 0) break;
        // The mask keeps a port inside its own digit; the file reader admits 1 to 15, which fits.
        location |= (hubPort & 0xF) << shift;
        shift -= 4;
    }
    return location;
}

void SimulatedPeripheralEntries::add(RegistryTree& tree, const SimulatedPeripherals& peripherals) {
    std::vector<std::int64_t> path;
    std::map<std::int64_t, std::int64_t> nextAddress;
    // The 0 is never used as a port: without a parent, addUSB() takes each device's own port.
    addUSB(tree, peripherals.usbDevices, 0, path, std::nullopt, nextAddress);
    for (const auto& device : peripherals.wirelessDevices) {
        tree.add({"IOHIDDevice", {"IOService"}, hidProperties(device)});
    }
    for (const auto& battery : peripherals.bluetoothBatteries) {
        tree.add({"AppleDeviceManagementHIDEventService", {"IOHIDEventService", "IOService"},
                  batteryProperties(battery)});
    }
}

}  // namespace pelmox
