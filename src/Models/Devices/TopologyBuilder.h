#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/DeviceTopology.h"
#include "Models/Devices/MacModel.h"
#include "Models/Devices/USBDevice.h"
#include "Models/Devices/WirelessDevice.h"

namespace pelmox {

// Turns the flat device lists into the tree the user interface shows: billboard devices
// dropped, the rest grouped by root port, each port's hub tree rebuilt from the USB location
// identifiers, battery levels attached by name, the tree reshaped by TopologyPasses, and the
// wireless input devices added. Pure: no state, any thread.
//
// Location identifiers: the top byte names the root port; the six 4-bit groups below it name
// the downstream port at each hub tier from the root outwards, a 0 group ending the path.
// 0x14120000 is port 2 of the hub at port 1 of root 0x14.
struct TopologyBuilder {
    static DeviceTopology build(const std::vector<USBDevice>& usbDevices, MacModel macModel,
                                const BatteryByName& batteryByName,
                                const std::vector<WirelessDevice>& wirelessDevices);

    // The location with its deepest non-zero port group cleared; none when that leaves only the
    // root byte (the device sits on the root port) or the location has no port groups.
    static std::optional<std::int64_t> parentLocation(std::int64_t location);

    // Bits 24...31 of the location identifier, 0 without one.
    static std::int64_t rootPortIndex(const USBDevice& device);

    // Class 17, or "billboard" in the lowercased name.
    static bool isBillboardDevice(const USBDevice& device);

    // The top-level nodes of one root port's devices, children in input order.
    static std::vector<DeviceNode> buildTree(const std::vector<USBDevice>& devices,
                                             const BatteryByName& batteryByName);

    static DeviceNode makeNode(const USBDevice& device, std::vector<DeviceNode> children,
                               const BatteryByName& batteryByName);
};

}  // namespace pelmox
