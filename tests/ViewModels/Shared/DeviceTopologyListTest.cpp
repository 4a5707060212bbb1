/*
 * Checks how a tree of attached devices becomes a flat list of rows, and how a row gets its
 * symbol, colour, badge, battery chip and spoken label. The helpers build small topologies, and
 * the list walks the ports in order, puts a parent before its children, and adds the wireless
 * devices last. The styling functions are static and work from a node, a row or a percentage, so
 * most of them are tested without building a list. The spoken label takes the speed badge as an
 * argument, so callers work that out first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Shared/DeviceTopologyList.h"

namespace pelmox {
namespace {

using List = DeviceTopologyList;

// Defaults to an unknown type at high speed, so a node built from just an id and a name earns the
// "USB 2.0" badge. Tests that need a device without a badge must pass the unknown speed
// themselves.
DeviceNode node(std::string id, std::string name, USBDevice::DeviceType type = USBDevice::DeviceType::unknown,
                USBDevice::USBSpeed speed = USBDevice::USBSpeed::high) {
    DeviceNode n;
    n.id = std::move(id);
    n.name = std::move(name);
    n.deviceType = type;
    n.speed = speed;
    return n;
}

// The speed is unknown here, so a badge on such a node can come only from the wireless flag. An
// empty battery stands for a device that reports no level.
DeviceNode wireless(std::string id, std::string name, std::optional<std::int64_t> battery, std::string hint) {
    DeviceNode n = node(std::move(id), std::move(name), USBDevice::DeviceType::hid, USBDevice::USBSpeed::unknown);
    n.isWireless = true;
    n.batteryLevel = battery;
    n.iconHint = std::move(hint);
    return n;
}

// The label already contains the word "Port", which is why the spoken label further down reads
// "port Port 2".
PhysicalPort port(std::int64_t id, std::vector<DeviceNode> devices) {
    return {id, "Port " + std::to_string(id), std::move(devices)};
}

// Holds the parts of a row that show its place in the tree. The defaulted comparison lets a whole
// list be checked against a literal in one expectation, order included.
struct RowShape {
    std::string id;
    int depth;
    std::optional<std::string> portLabel;
    bool operator==(const RowShape&) const = default;
};

std::vector<RowShape> shapes(const List& list) {
    std::vector<RowShape> out;
    for (const auto& row : list.rows()) out.push_back({row.id, row.depth, row.portLabel});
    return out;
}

TEST(DeviceTopologyListTest, NothingAttachedIsAnEmptyList) {
    DeviceTopology topology;
    // A port without devices is not enough to make the list non-empty: ports yield no rows of
    // their own, only their devices do.
    topology.ports.push_back(port(1, {}));
    EXPECT_TRUE(List(topology).isEmpty());
    EXPECT_EQ(List::emptyText, "No external devices");
    EXPECT_EQ(List::emptySymbol, "cable.connector.slash");
}

TEST(DeviceTopologyListTest, PreOrderRowsPerPortThenWireless) {
    DeviceNode hub = node("hub", "USB3.1 Hub", USBDevice::DeviceType::hub, USBDevice::USBSpeed::superSpeedPlus);
    DeviceNode a = node("a", "Inner Hub", USBDevice::DeviceType::hub);
    a.children.push_back(node("a1", "Camera", USBDevice::DeviceType::camera));
    hub.children = {a, node("b", "Portable SSD", USBDevice::DeviceType::storage)};
    DeviceTopology topology;
    topology.ports = {port(1, {}), port(3, {hub, node("drive", "Drive")}), port(4, {node("cam", "Webcam")})};
    topology.wirelessDevices = {wireless("kb", "Magic Keyboard", 82, "keyboard")};

    const List list(topology);
    // Port 1 has no devices and leaves no trace. "a1" comes before "b" because a child's whole
    // subtree is finished before its next sibling. "drive" is a second top-level device on port 3,
    // so it has depth 0 but no label.
    EXPECT_EQ(shapes(list), (std::vector<RowShape>{
                                {"hub", 0, "Port 3"},
                                {"a", 1, std::nullopt},
                                {"a1", 2, std::nullopt},
                                {"b", 1, std::nullopt},
                                {"drive", 0, std::nullopt},
                                {"cam", 0, "Port 4"},
                                {"kb", 0, std::nullopt},
                            }));
    // Rows carry their node without the children, which follow as rows of their own.
    EXPECT_TRUE(list.rows()[0].node.children.empty());
    // Top-level rows have no indent, the first nested level gets 4, and the second gets 12 more,
    // so the padding is not a plain multiple of the depth.
    EXPECT_EQ(List::treeMarkPadding(0), 0);
    EXPECT_EQ(List::treeMarkPadding(1), 4);
    EXPECT_EQ(List::treeMarkPadding(2), 16);
}

TEST(DeviceTopologyListTest, SymbolsByHintNameAndType) {
    struct Case {
        std::string name;
        USBDevice::DeviceType type;
        std::optional<std::string> hint;
        std::string symbol;
    };
    using T = USBDevice::DeviceType;
    // The order of the checks matters, since many names match more than one rule. The hint comes
    // first, then words in the name whatever their case, and the device type last. "Dell MONITOR
    // keyboard" is a display because that word is tested before "keyboard", and "Island Drive"
    // becomes a network device although its type is storage.
    const Case cases[] = {
        {"Wireless Keyboard", T::hid, "computermouse", "computermouse"},  // the hint wins
        {"LG UltraFine Display", T::hid, std::nullopt, "display"},
        {"Dell MONITOR keyboard", T::hid, std::nullopt, "display"},
        {"Apple Keyboard", T::unknown, std::nullopt, "keyboard"},
        {"Gaming Mouse", T::hid, std::nullopt, "magicmouse"},
        {"Magic Trackpad", T::hid, std::nullopt, "rectangle.and.hand.point.up.left"},
        {"AirPods Pro", T::audio, std::nullopt, "airpods"},
        {"USB Headphones", T::audio, std::nullopt, "headphones"},
        {"Desk Speaker", T::audio, std::nullopt, "headphones"},
        {"AX88179 Gigabit", T::vendor, std::nullopt, "network"},
        {"Thunderbolt Ethernet", T::unknown, std::nullopt, "network"},
        {"Island Drive", T::storage, std::nullopt, "network"},  // "lan" anywhere in the name
        {"RTL8153", T::unknown, std::nullopt, "network"},
        {"USB3.1 Hub", T::hub, std::nullopt, "cable.connector.horizontal"},
        {"Portable SSD", T::storage, std::nullopt, "externaldrive"},
        {"Card Reader", T::smartCard, std::nullopt, "creditcard"},
        {"Gadget", T::unknown, std::nullopt, "cable.connector"},
    };
    for (const auto& c : cases) {
        DeviceNode n = node("x", c.name, c.type);
        n.iconHint = c.hint;
        EXPECT_EQ(List::symbolFor(n), c.symbol) << c.name;
    }
}

TEST(DeviceTopologyListTest, IconColours) {
    const Color strong = List::iconColor(node("x", "Drive", USBDevice::DeviceType::storage));
    // Ordinary devices get a strong tint whose opacity differs by appearance: black at 0.7 in
    // light, white at 0.85 in dark. Hubs fall back to the secondary label colour.
    EXPECT_EQ(strong.light(), RGBAColor::fromWhite(0, 0.7));
    EXPECT_EQ(strong.dark(), RGBAColor::fromWhite(1, 0.85));
    EXPECT_EQ(List::iconColor(node("x", "USB Hub", USBDevice::DeviceType::hub)), SystemColors::secondaryLabel());
    // A display is blue whatever its type, a hub included.
    EXPECT_EQ(List::iconColor(node("x", "Studio Monitor Hub", USBDevice::DeviceType::hub)), ThemeColors::blue());
    const Color fill = List::badgeFill();
    // The fill scales the alpha the system colour already has instead of replacing it, so the
    // result depends on both numbers. The dark factor is the larger one.
    EXPECT_DOUBLE_EQ(fill.light().alpha, SystemColors::secondary().light().alpha * 0.12);
    EXPECT_DOUBLE_EQ(fill.dark().alpha, SystemColors::secondary().dark().alpha * 0.18);
}

TEST(DeviceTopologyListTest, SpeedBadges) {
    using S = USBDevice::USBSpeed;
    // An unknown speed must give no badge at all, not an empty string, because the spoken label
    // uses the absence to choose its fallback wording.
    const std::pair<S, std::optional<std::string>> cases[] = {
        {S::full, "USB 1.1"},           {S::low, "USB 1.0"},
        {S::high, "USB 2.0"},           {S::superSpeed, "USB 3.0"},
        {S::superSpeedPlus, "USB 3.1"}, {S::superSpeedPlusGen2x2, "USB 3.2"},
        {S::unknown, std::nullopt},
    };
    for (const auto& [speed, badge] : cases) {
        EXPECT_EQ(List::speedBadge(node("x", "Device", USBDevice::DeviceType::unknown, speed)), badge);
    }
    // The wireless flag decides before the speed is looked at; by speed alone this node would have
    // no badge.
    EXPECT_EQ(List::speedBadge(wireless("w", "Mouse", std::nullopt, "computermouse")), "Bluetooth");
}

TEST(DeviceTopologyListTest, BatteryChipSymbolsAndColoursFollowTheirOwnThresholds) {
    struct Case {
        std::int64_t percent;
        const char* symbol;
        Color color;
    };
    // Symbols step at 100, 75, 50 and 25, colours at 100, 60 and 25, so the two change at
    // different levels. At 60 and 59 the symbol is the same but the colour goes from green to
    // yellow; at 75 and 74 only the symbol changes. A level of 120 is styled like 100, yet its
    // text still reads "120%".
    const Case cases[] = {
        {100, "battery.100", ThemeColors::beige()},        {120, "battery.100", ThemeColors::beige()},
        {99, "battery.75percent", ThemeColors::green()},   {75, "battery.75percent", ThemeColors::green()},
        {74, "battery.50percent", ThemeColors::green()},   {60, "battery.50percent", ThemeColors::green()},
        {59, "battery.50percent", ThemeColors::yellow()},  {50, "battery.50percent", ThemeColors::yellow()},
        {49, "battery.25percent", ThemeColors::yellow()},  {25, "battery.25percent", ThemeColors::yellow()},
        {24, "battery.0percent", ThemeColors::red()},      {0, "battery.0percent", ThemeColors::red()},
    };
    for (const auto& c : cases) {
        const auto chip = List::batteryChip(c.percent);
        EXPECT_EQ(chip.symbol, c.symbol) << c.percent;
        EXPECT_EQ(chip.color, c.color) << c.percent;
        EXPECT_EQ(chip.text, std::to_string(c.percent) + "%");
    }
}

TEST(DeviceTopologyListTest, AccessibilityLabels) {
    // The drive has a known speed and the gadget has none, so the two rows cover both the badge
    // and the "USB connection" fallback.
    DeviceNode drive = node("d", "Portable SSD", USBDevice::DeviceType::storage, USBDevice::USBSpeed::superSpeed);
    DeviceNode gadget = node("g", "Gadget", USBDevice::DeviceType::unknown, USBDevice::USBSpeed::unknown);
    DeviceTopology topology;
    topology.ports = {port(2, {drive, gadget})};
    topology.wirelessDevices = {wireless("m", "Magic Mouse", 64, "computermouse")};
    const List list(topology);
    const auto& rows = list.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(List::accessibilityLabel(rows[0], List::speedBadge(rows[0].node)), "Portable SSD, port Port 2, USB 3.0");
    // Only a port's first device carries the port's label.
    EXPECT_EQ(List::accessibilityLabel(rows[1], List::speedBadge(rows[1].node)), "Gadget, port unknown, USB connection");
    // A wireless row says "wireless" where a wired one names its port, and adds the battery level
    // at the end.
    EXPECT_EQ(List::accessibilityLabel(rows[2], List::speedBadge(rows[2].node)),
              "Magic Mouse, wireless, Bluetooth, battery 64%");
}

}  // namespace
}  // namespace pelmox
