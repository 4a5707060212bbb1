/*
 * Flattens the tree of ports and devices into rows in display order, and derives what a row shows:
 * symbol, colours, badges and spoken label. The constructor takes the ports first, then the
 * wireless devices, and append() recurses through each subtree, so a row keeps its nesting only as
 * a depth. The static helpers use no row list; they work from the node, row or percentage passed
 * in.
 */
#include "ViewModels/Shared/DeviceTopologyList.h"

#include <array>
#include <utility>

#include "Models/TextCase.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

// Symbols by a word in the lower-cased name, after the icon hint and displays; the first match
// wins. "lan" matches anywhere in a name, not only as a word.
struct NameSymbol {
    std::array<std::string_view, 4> words;  // empty ones match nothing
    std::string_view symbol;
};

// Order decides between rules: "Keyboard and Mouse" gets the keyboard symbol. Words must be lower
// case, because the name is lower-cased before the search.
constexpr NameSymbol nameSymbols[] = {
    {{"keyboard"}, "keyboard"},
    {{"mouse"}, "magicmouse"},
    {{"trackpad"}, "rectangle.and.hand.point.up.left"},
    {{"airpods"}, "airpods"},
    {{"headphone", "speaker"}, "headphones"},
    {{"ax8817", "ethernet", "lan", "rtl81"}, "network"},
};

std::optional<std::string_view> badgeForSpeed(USBDevice::USBSpeed speed) {
    switch (speed) {
        case USBDevice::USBSpeed::full: return "USB 1.1";
        case USBDevice::USBSpeed::low: return "USB 1.0";
        case USBDevice::USBSpeed::high: return "USB 2.0";
        case USBDevice::USBSpeed::superSpeed: return "USB 3.0";
        case USBDevice::USBSpeed::superSpeedPlus: return "USB 3.1";
        case USBDevice::USBSpeed::superSpeedPlusGen2x2: return "USB 3.2";
        case USBDevice::USBSpeed::unknown: break;
    }
    return std::nullopt;
}

// Symbols switch at 100, 75, 50 and 25 percent; colours at 100, 60 and 25.
std::string_view chipSymbol(std::int64_t percent) {
    // Testing downwards means each step needs only its lower bound: 74 fails the 75 test and gets
    // the 50 symbol. Values above 100 count as full, negative ones as empty.
    if (percent >= 100) return "battery.100";
    if (percent >= 75) return "battery.75percent";
    if (percent >= 50) return "battery.50percent";
    if (percent >= 25) return "battery.25percent";
    return "battery.0percent";
}

const Color& chipColor(std::int64_t percent) {
    // These steps are independent of the symbol's: 60 is green and 59 yellow, both with the 50
    // symbol.
    if (percent >= 100) return ThemeColors::beige();
    if (percent >= 60) return ThemeColors::green();
    if (percent >= 25) return ThemeColors::yellow();
    return ThemeColors::red();
}

}  // namespace

DeviceTopologyList::DeviceTopologyList(const DeviceTopology& topology) {
    for (const auto& port : topology.ports) {
        for (std::size_t i = 0; i < port.devices.size(); ++i) {
            // Only the port's first top-level device carries the label, so the port is named once;
            // a port without devices adds no row.
            append(port.devices[i], 0, i == 0 ? std::optional(port.label) : std::nullopt);
        }
    }
    for (const auto& node : topology.wirelessDevices) append(node, 0, std::nullopt);
}

// Depth first: the node, then each child in order with its own children.
void DeviceTopologyList::append(const DeviceNode& node, int depth, std::optional<std::string> portLabel) {
    DeviceNode flat = node;
    // Each child gets a row of its own, so the row's copy drops them. The loop below reads `node`,
    // since `flat` has been emptied and moved away.
    flat.children.clear();
    rows_.push_back({node.id, depth, std::move(flat), std::move(portLabel)});
    for (const auto& child : node.children) append(child, depth + 1, std::nullopt);
}

// Depth 1 gives 4 and depth 2 gives 16; without the test, depth 0 would give -8.
double DeviceTopologyList::treeMarkPadding(int depth) { return depth < 1 ? 0 : depth * 12.0 - 8; }

std::string DeviceTopologyList::symbolFor(const DeviceNode& node) {
    if (node.iconHint) return *node.iconHint;
    if (node.isDisplay()) return "display";
    const std::string lower = asciiLowercased(node.name);
    for (const auto& rule : nameSymbols) {
        for (const auto word : rule.words) {
            // Unused slots hold empty views, and an empty string is part of any text, so without
            // the first test they would match every name.
            if (!word.empty() && contains(lower, word)) return std::string(rule.symbol);
        }
    }
    // The device type decides only when there is no hint, the node is no display and no word
    // matched.
    return std::string(sfSymbol(node.deviceType));
}

Color DeviceTopologyList::iconColor(const DeviceNode& node) {
    // Tested before the hub case, so a display that is also a hub stays blue.
    if (node.isDisplay()) return ThemeColors::blue();
    if (node.isHub()) return SystemColors::secondaryLabel();
    static const Color strong("deviceIconForeground", RGBAColor::fromWhite(0, 0.7), RGBAColor::fromWhite(1, 0.85));
    return strong;
}

std::optional<std::string> DeviceTopologyList::speedBadge(const DeviceNode& node) {
    // Comes first, so a wireless device's `speed` is never looked at.
    if (node.isWireless) return "Bluetooth";
    if (const auto badge = badgeForSpeed(node.speed)) return std::string(*badge);
    return std::nullopt;
}

DeviceTopologyList::BatteryChip DeviceTopologyList::batteryChip(std::int64_t percent) {
    return {std::string(chipSymbol(percent)), chipColor(percent), std::to_string(percent) + "%"};
}

Color DeviceTopologyList::badgeFill() {
    const Color& secondary = SystemColors::secondary();
    RGBAColor light = secondary.light(), dark = secondary.dark();
    // Scales the colour's own alpha instead of replacing it: 0.5 would become 0.06 here and 0.09
    // in dark.
    light.alpha *= 0.12;
    dark.alpha *= 0.18;
    return Color("deviceBadgeFill", light, dark);
}

std::string DeviceTopologyList::accessibilityLabel(const Row& row, const std::optional<std::string>& badge) {
    const std::string location =
        row.node.isWireless ? "wireless" : "port " + row.portLabel.value_or("unknown");
    std::string label = row.node.name + ", " + location + ", " + badge.value_or("USB connection");
    // A wireless "Mouse" with the badge "Bluetooth" at 80 reads "Mouse, wireless, Bluetooth,
    // battery 80%"; without a level the last part is dropped.
    if (row.node.batteryLevel) label += ", battery " + std::to_string(*row.node.batteryLevel) + "%";
    return label;
}

}  // namespace pelmox
