#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Simulated/SimulatedMachineFields.h"

namespace pelmox {

struct SimulatedPort;

// One USB device of the simulated Mac ("usbDevices"). A top-level device sits on one of the Mac's
// USB-C ports, behind that port's root hub; any other sits on a downstream port of the hub whose
// "devices" list holds it. The registry gives each device the location identifier of that path:
// the Mac's port number in the top byte, then one 4-bit port number per hub tier.
struct SimulatedUSBDevice {
    static constexpr std::size_t maxTiers = 6;  // 4-bit groups below the top byte

    std::int64_t port = 0;     // top level only: the Mac's port, numbered from 1 as in "ports"
    std::int64_t hubPort = 1;  // 1...15 on the hub above (the root hub at the top level)
    std::optional<std::string> name;
    std::optional<std::string> vendorName;
    std::int64_t vendorID = 0;
    std::int64_t productID = 0;
    std::int64_t deviceClass = 0;  // "class": 9 for hubs, 17 for billboards
    std::int64_t deviceSubClass = 0;
    std::optional<std::int64_t> speed;  // the registry's "Device Speed" numbering, 0...5
    std::optional<std::int64_t> bcdUSB;
    std::optional<std::int64_t> bcdDevice;
    std::optional<std::string> serialNumber;
    std::optional<std::int64_t> busPowerAvailable_mA;
    std::optional<std::int64_t> busPowerUsed_mA;
    std::optional<std::int64_t> linkSpeed_bps;
    std::optional<std::int64_t> portCurrentLimit_mA;
    std::optional<std::int64_t> powerSinkAllocation_mA;
    std::optional<std::int64_t> powerSinkCapability_mA;
    std::vector<SimulatedUSBDevice> devices;  // hubs only
    nlohmann::json source = nlohmann::json::object();
};

// One Bluetooth input device ("wirelessDevices"), published as a HID device entry.
struct SimulatedWirelessDevice {
    std::optional<std::string> name;
    std::string category = "keyboard";  // "mouse", "keyboard", "trackpad" or "gameController"
    std::string transport = "Bluetooth Low Energy";
    std::optional<std::string> vendorName;
    std::int64_t vendorID = 0;
    std::int64_t productID = 0;
    std::optional<std::string> serialNumber;
    std::optional<std::string> address;
    std::optional<std::int64_t> battery;  // percent, 0...100
    nlohmann::json source = nlohmann::json::object();
};

// One accessory battery ("bluetoothBatteries"), published as a device-management entry.
struct SimulatedBluetoothBattery {
    std::optional<std::string> name;
    std::int64_t battery = 100;  // percent, 0...100
    std::optional<std::string> serialNumber;
    std::optional<std::string> address;
    nlohmann::json source = nlohmann::json::object();
};

// The devices attached to the simulated Mac. Each record keeps the JSON object it was read from,
// so keys this version does not know survive a write.
struct SimulatedPeripherals {
    std::vector<SimulatedUSBDevice> usbDevices;
    std::vector<SimulatedWirelessDevice> wirelessDevices;
    std::vector<SimulatedBluetoothBattery> bluetoothBatteries;

    // A dock with a display and a drive behind it on port 3, a Bluetooth keyboard and mouse.
    static SimulatedPeripherals defaults();

    // Reads the three lists from the machine file's root; a missing list keeps `defaults`'s (USB
    // devices only where `ports` has a USB-C port for them).
    // Throws std::invalid_argument naming the field that is wrong or out of range.
    static SimulatedPeripherals fromJson(const MachineFieldReader& root, const std::vector<SimulatedPort>& ports,
                                         SimulatedPeripherals defaults);
    // Writes the three lists into the machine file's root.
    void writeJson(nlohmann::json& root) const;
};

}  // namespace pelmox
