/*
 * Turns a list of wireless device nodes into table rows or a one-line summary, with the spoken
 * text for each, and picks the form that fits the height on offer. The choice needs only the
 * device count and heights, so it can be made before any row is built. No state is kept between
 * calls, and a missing battery level travels through as missing, never as 0%.
 */
#include "ViewModels/Hero/WirelessCluster.h"

#include <algorithm>

#include "Models/CountText.h"
#include "ViewModels/Hero/HeroDeviceText.h"

namespace pelmox {
namespace {

std::string wirelessPercent(std::int64_t level) { return std::to_string(level) + "%"; }

std::string wirelessDevicesText(std::size_t count) {
    return countedNoun(static_cast<std::int64_t>(count), "wireless device");
}

}  // namespace

WirelessPlacement wirelessPlacement(std::size_t count, double contentHeight, double offeredHeight,
                                    const HeroConstants& constants) {
    if (count == 0) return WirelessPlacement::none;
    // The larger form is tried first and an exact fit counts: content 100 with a cluster of 60
    // fits an offer of 160, while 159 moves on to the summary test.
    if (contentHeight + constants.wirelessClusterHeight(count) <= offeredHeight) return WirelessPlacement::cluster;
    if (contentHeight + constants.wirelessCompactHeight <= offeredHeight) return WirelessPlacement::summary;
    return WirelessPlacement::none;
}

std::string wirelessAccessibilityLabel(const DeviceNode& node) {
    std::string label = node.name + ", wireless, Bluetooth";
    if (node.batteryLevel) label += ", battery " + wirelessPercent(*node.batteryLevel);
    return label;
}

std::vector<WirelessRowContent> wirelessRows(const std::vector<DeviceNode>& nodes) {
    std::vector<WirelessRowContent> rows;
    rows.reserve(nodes.size());
    for (const DeviceNode& node : nodes) {
        rows.push_back({node.id, sfSymbolForUSBDevice(node), abbreviate(node.name), node.batteryLevel,
                        wirelessAccessibilityLabel(node)});
    }
    return rows;
}

std::string WirelessSummary::countText() const { return wirelessDevicesText(count); }

WirelessSummary wirelessSummary(const std::vector<DeviceNode>& nodes) {
    WirelessSummary summary{nodes.size(), std::nullopt};
    for (const DeviceNode& node : nodes) {
        // value_or feeds the first level found in as its own minimum, so levels none, 80, 20 leave
        // lowest empty, then 80, then 20. A node without a level still counts in the total.
        if (node.batteryLevel) summary.lowest = std::min(summary.lowest.value_or(*node.batteryLevel), *node.batteryLevel);
    }
    return summary;
}

std::string wirelessCompactAccessibilityLabel(std::size_t count, std::optional<std::int64_t> lowest) {
    std::string label = wirelessDevicesText(count) + ", open the menu bar for details";
    if (lowest) label += ", lowest battery " + wirelessPercent(*lowest);
    return label;
}

}  // namespace pelmox
