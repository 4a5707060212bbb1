/*
 * Gives device types their stored text and reduces accessory names to the form in which battery
 * levels are looked up.
 */
#include "Models/Devices/BluetoothDevice.h"

#include "Models/TextCase.h"
#include "Models/TextTrimming.h"

namespace pelmox {

std::string_view rawValue(BluetoothDevice::DeviceType type) {
    // Indexed by the enum value, so the order must match DeviceType.
    static constexpr std::string_view names[] = {"airpods",    "airpodsPro",    "airpodsMax", "magicKeyboard",
                                                 "magicMouse", "magicTrackpad", "other"};
    return names[static_cast<int>(type)];
}

std::string normalizedAccessoryName(std::string_view name) {
    return trimmedWhitespaceAndNewlines(asciiLowercased(name));
}

}  // namespace pelmox
