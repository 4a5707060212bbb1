#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/MacModel.h"
#include "Models/Devices/USBDevice.h"

namespace pelmox {

// One device in the tree of ports and devices: a USB device (with the devices behind it) or a
// wireless input device. Currents in mA, link speed in bits per second.
struct DeviceNode {
    std::string id;  // the USB or wireless device's id
    std::string name;
    USBDevice::DeviceType deviceType = USBDevice::DeviceType::unknown;  // hid for wireless nodes
    USBDevice::USBSpeed speed = USBDevice::USBSpeed::unknown;
    std::optional<std::int64_t> linkSpeed_bps;
    std::optional<std::int64_t> powerDraw_mA;  // allocated to the device
    std::optional<std::int64_t> powerMax_mA;   // what the device may sink
    std::optional<std::string> vendorName;
    std::optional<std::int64_t> locationID;  // none for wireless nodes
    std::optional<std::int64_t> batteryLevel;
    std::vector<DeviceNode> children;
    bool isWireless = false;
    std::optional<std::string> iconHint;  // symbol name; set for wireless nodes

    // The lowercased name contains "display" or "monitor".
    bool isDisplay() const;
    bool isHub() const { return deviceType == USBDevice::DeviceType::hub; }
    bool hasChildren() const { return !children.empty(); }

    bool operator==(const DeviceNode&) const = default;
};

// One root port of the Mac that holds devices, named after its root index.
struct PhysicalPort {
    std::int64_t id = 0;  // bits 24...31 of its devices' location identifiers; 0 without one
    std::string label;    // "Port <id>"
    std::vector<DeviceNode> devices;

    bool isEmpty() const { return devices.empty(); }

    bool operator==(const PhysicalPort&) const = default;
};

// The Mac's ports with their device trees, ascending by root index, and the wireless input
// devices that are not also attached by cable.
struct DeviceTopology {
    MacModel macModel = MacModel::unknown;
    std::vector<PhysicalPort> ports;
    std::vector<DeviceNode> wirelessDevices;

    bool operator==(const DeviceTopology&) const = default;
};

// The level for a normalised accessory name: the exact entry, else the first entry (in map
// order) whose key contains the name or is contained in it. An empty name, and an empty key,
// match nothing: the empty text is contained in every name.
std::optional<std::int64_t> batteryLevelForName(const std::string& normalizedName, const BatteryByName& batteryByName);

// External displays that the hero canvas draws with their own shape.
enum class ExternalDisplay { studioDisplay, proDisplayXDR, generic };

// "studio display" or "pro display xdr" in the lowercased name; generic otherwise.
ExternalDisplay detectExternalDisplay(std::string_view name);
bool isKnown(ExternalDisplay display);
// 3 for the known displays, 0 for generic.
int downstreamPortCount(ExternalDisplay display);

}  // namespace pelmox
