#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// One Bluetooth input device (mouse, keyboard, trackpad, game controller) with its battery level
// when it reports one. Compared field by field.
struct WirelessDevice {
    // Detection never yields `other`.
    enum class Category { mouse, keyboard, trackpad, gameController, other };

    std::string id;  // unique identifier, serial number, address, else "%04X:%04X:<name>"
    std::string name;
    std::optional<std::string> vendorName;
    std::int64_t vendorID = 0;
    std::int64_t productID = 0;
    Category category = Category::other;
    std::optional<std::int64_t> batteryLevel;  // percent, 0...100

    bool operator==(const WirelessDevice&) const = default;
};

// The raw value is the case name ("gameController").
std::string_view rawValue(WirelessDevice::Category category);
// The symbol drawn for a wireless node ("computermouse", "keyboard", ...).
std::string_view sfSymbol(WirelessDevice::Category category);

}  // namespace pelmox
