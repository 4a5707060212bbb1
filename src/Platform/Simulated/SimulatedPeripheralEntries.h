#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Hardware/RegistryTree.h"
#include "Platform/Simulated/SimulatedPeripherals.h"

namespace pelmox {

// The registry entries of the simulated Mac's attached devices:
// - "IOUSBHostDevice" per USB device, nested under its hub's entry, with the USB keys
//   ("idVendor", "kUSBProductString", "locationID", "Device Speed", ...);
// - "IOHIDDevice" per wireless device ("Transport", "PrimaryUsagePage", "Product", ...);
// - "AppleDeviceManagementHIDEventService" per accessory battery ("Product", "BatteryPercent").
struct SimulatedPeripheralEntries {
    static void add(RegistryTree& tree, const SimulatedPeripherals& peripherals);

    // The location identifier of the device at `hubPorts` (one port per tier, from the Mac's root
    // hub outwards) behind the Mac's port `macPort`: 0x03140000 is port 4 of the hub on port 1
    // of the root hub of the Mac's port 3.
    static std::int64_t locationID(std::int64_t macPort, const std::vector<std::int64_t>& hubPorts);
};

}  // namespace pelmox
