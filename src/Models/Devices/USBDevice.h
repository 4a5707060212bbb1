#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// One USB device attached to the Mac, as the registry describes it. Compared field by field, so
// the views notice any change in a list. Currents in mA, link speed in bits per second.
struct USBDevice {
    // The registry's "Device Speed" numbering.
    enum class USBSpeed : int {
        full = 1,
        low = 0,
        high = 2,
        superSpeed = 3,
        superSpeedPlus = 4,
        superSpeedPlusGen2x2 = 5,
        unknown = -1,
    };

    enum class DeviceType { hub, storage, audio, hid, camera, printer, network, smartCard, wireless, vendor, unknown };

    std::string id;  // "0x%08X" of the location identifier, else "%04X:%04X" of vendor and product
    std::string name;
    std::optional<std::string> vendorName;
    std::int64_t vendorID = 0;
    std::int64_t productID = 0;
    USBSpeed speed = USBSpeed::unknown;
    std::optional<std::int64_t> busPowerAvailable_mA;
    std::optional<std::int64_t> busPowerUsed_mA;
    std::optional<std::string> serialNumber;
    std::optional<std::int64_t> deviceClass;
    std::optional<std::int64_t> deviceSubClass;
    std::optional<std::string> usbSpecVersion;  // "3.20"
    std::optional<std::string> deviceRevision;
    std::optional<std::int64_t> locationID;
    std::optional<std::int64_t> busAddress;
    DeviceType deviceType = DeviceType::unknown;
    std::optional<std::int64_t> linkSpeed_bps;
    std::optional<std::int64_t> portCurrentLimit_mA;
    std::optional<std::int64_t> powerSinkAllocation_mA;
    std::optional<std::int64_t> powerSinkCapability_mA;

    bool operator==(const USBDevice&) const = default;
};

// In declaration order.
inline constexpr std::array<USBDevice::USBSpeed, 7> allUSBSpeeds{
    USBDevice::USBSpeed::full,           USBDevice::USBSpeed::low,
    USBDevice::USBSpeed::high,           USBDevice::USBSpeed::superSpeed,
    USBDevice::USBSpeed::superSpeedPlus, USBDevice::USBSpeed::superSpeedPlusGen2x2,
    USBDevice::USBSpeed::unknown,
};

int rawValue(USBDevice::USBSpeed speed);
// The speed of a raw value; no value for a number that names none (-1 is `unknown`).
std::optional<USBDevice::USBSpeed> usbSpeedFromRawValue(std::int64_t raw);
std::string_view caseName(USBDevice::USBSpeed speed);
// "USB 1.1", "USB 2.0", ..., "USB" for unknown.
std::string_view shortLabel(USBDevice::USBSpeed speed);

// The raw value is the case name ("hub", "smartCard", ...).
std::string_view rawValue(USBDevice::DeviceType type);
std::string_view sfSymbol(USBDevice::DeviceType type);
// The type of a USB class code: 9 hub, 8 storage, 1 audio, 3 hid, 6 and 14 camera, 7 printer,
// 2 and 10 network, 11 smartCard, 224 wireless, 255 vendor, every other code unknown.
USBDevice::DeviceType deviceTypeFromClassCode(std::int64_t classCode);

}  // namespace pelmox
