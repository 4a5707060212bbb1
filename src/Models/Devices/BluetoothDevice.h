#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pelmox {

// One Bluetooth accessory that reports a battery level.
struct BluetoothDevice {
    enum class DeviceType { airpods, airpodsPro, airpodsMax, magicKeyboard, magicMouse, magicTrackpad, other };

    std::string id;  // serial number, else address, else a random UUID text
    std::string name;
    std::int64_t batteryLevel = 0;  // percent, 0...100
    DeviceType deviceType = DeviceType::other;
};

// The raw value is the case name ("airpodsPro").
std::string_view rawValue(BluetoothDevice::DeviceType type);

// Accessory battery levels by normalised accessory name. Ordered, so a look-up that walks it
// is deterministic.
using BatteryByName = std::map<std::string, std::int64_t>;

// The key under which a name is looked up: lowercased, then trimmed of white space and line
// breaks at both ends.
std::string normalizedAccessoryName(std::string_view name);

}  // namespace pelmox
