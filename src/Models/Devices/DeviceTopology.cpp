/*
 * Answers name-based questions about devices: whether one is a display, which known display it is,
 * and which battery level belongs to it. Display tests lowercase the name themselves, whereas
 * batteryLevelForName expects a name that is already normalised.
 */
#include "Models/Devices/DeviceTopology.h"

#include "Models/TextCase.h"

namespace pelmox {

bool DeviceNode::isDisplay() const {
    const std::string lower = asciiLowercased(name);
    return contains(lower, "display") || contains(lower, "monitor");
}

std::optional<std::int64_t> batteryLevelForName(const std::string& normalizedName,
                                                const BatteryByName& batteryByName) {
    if (normalizedName.empty()) return std::nullopt;
    if (auto exact = batteryByName.find(normalizedName); exact != batteryByName.end()) return exact->second;
    // Partial match in either direction, first key in map order wins: "magic keyboard" finds the
    // key "anna's magic keyboard", and the longer name would find the shorter key.
    for (const auto& [key, level] : batteryByName) {
        if (key.empty()) continue;
        if (contains(normalizedName, key) || contains(key, normalizedName)) return level;
    }
    return std::nullopt;
}

ExternalDisplay detectExternalDisplay(std::string_view name) {
    const std::string lower = asciiLowercased(name);
    if (contains(lower, "studio display")) return ExternalDisplay::studioDisplay;
    if (contains(lower, "pro display xdr")) return ExternalDisplay::proDisplayXDR;
    return ExternalDisplay::generic;
}

bool isKnown(ExternalDisplay display) { return display != ExternalDisplay::generic; }

int downstreamPortCount(ExternalDisplay display) { return isKnown(display) ? 3 : 0; }

}  // namespace pelmox
