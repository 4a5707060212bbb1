#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Models/Devices/DeviceTopology.h"
#include "ViewModels/Hero/HeroConstants.h"

namespace pelmox {

// What the hero shows of the wireless devices under its picture: a row per device, a one-line
// summary, or nothing.
enum class WirelessPlacement { none, cluster, summary };

// The full cluster when it fits under `contentHeight` in `offeredHeight`, else the summary when
// that fits, else nothing; nothing without a device.
WirelessPlacement wirelessPlacement(std::size_t count, double contentHeight, double offeredHeight,
                                    const HeroConstants& constants);

// One row of the full cluster.
struct WirelessRowContent {
    std::string id;
    std::string symbol;
    std::string name;  // abbreviated; the spoken label keeps the full one
    std::optional<std::int64_t> batteryLevel;
    std::string accessibleLabel;

    bool operator==(const WirelessRowContent&) const = default;
};

// "Magic Mouse, wireless, Bluetooth, battery 80%", or without the battery part.
std::string wirelessAccessibilityLabel(const DeviceNode& node);
// In the nodes' order.
std::vector<WirelessRowContent> wirelessRows(const std::vector<DeviceNode>& nodes);

// The summary row: "3 wireless devices", the lowest battery level of those that have one.
struct WirelessSummary {
    std::size_t count = 0;
    std::optional<std::int64_t> lowest;

    std::string countText() const;
    bool operator==(const WirelessSummary&) const = default;
};
WirelessSummary wirelessSummary(const std::vector<DeviceNode>& nodes);

// "3 wireless devices, open the menu bar for details, lowest battery 20%".
std::string wirelessCompactAccessibilityLabel(std::size_t count, std::optional<std::int64_t> lowest);

}  // namespace pelmox
