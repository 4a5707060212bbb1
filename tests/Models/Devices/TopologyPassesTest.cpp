/*
 * Runs the tree passes on small hand-built trees and compares the results as text. Displays are
 * promoted over the hubs they hang from, hubs beside a display or beside each other are merged,
 * lone generic hubs are joined across ports, and generic hubs are flattened away. These passes
 * rewrite their argument in place, so the table tests copy a const row first. buildWirelessNodes
 * instead reads the wired ports and returns new nodes.
 */
#include <gtest/gtest.h>

#include "Models/Devices/DeviceTreeShape.h"
#include "Models/Devices/TopologyPasses.h"

namespace pelmox {
namespace {

using test::hub;
using test::node;
using test::shape;
using Type = USBDevice::DeviceType;

// The label repeats the id, as in Port 1, so the text form shows which port survived.
PhysicalPort port(std::int64_t id, std::vector<DeviceNode> devices) {
    return {id, "Port " + std::to_string(id), std::move(devices)};
}

TEST(TopologyPassesTest, PromoteDisplaysInChildren) {
    // The hub's other children come first, then the display's own. Inner hubs are done first: LG
    // Display replaces the inner hub and holds audio, then dock finds it among its children and
    // gives way too, so disk lands before audio.
    const struct {
        const char* name;
        std::vector<DeviceNode> nodes;
        const char* expected;
    } rows[] = {
        {"the display takes the hub's place and children",
         {hub("hub", {node("keyboard"), node("Monitor", Type::unknown, {node("own")}), node("webcam")})},
         "Monitor[keyboard, webcam, own]"},
        {"the first of two displays wins",
         {hub("hub", {node("Display A"), node("Display B")})},
         "Display A[Display B]"},
        {"nested: children first, then the hub above",
         {hub("dock", {node("disk"), hub("inner hub", {node("LG Display", Type::unknown, {node("audio")})})})},
         "LG Display[disk, audio]"},
        {"a display below a device that is no hub stays",
         {node("adapter", Type::unknown, {node("Display")})},
         "adapter[Display]"},
        {"a hub without a display stays", {hub("hub", {node("disk")}), node("other")}, "hub[disk], other"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto nodes = row.nodes;
        TopologyPasses::promoteDisplaysInChildren(nodes);
        EXPECT_EQ(shape(nodes), row.expected);
    }
}

TEST(TopologyPassesTest, AbsorbSiblingHubs) {
    // Here the display sits beside the hubs, not below them. The hubs vanish once their children
    // are appended to the display's own, in hub order, whether they stand before or after it.
    const struct {
        const char* name;
        std::vector<DeviceNode> nodes;
        const char* expected;
    } rows[] = {
        {"hubs beside the display give it their children",
         {node("display", Type::unknown, {node("own")}), hub("hub A", {node("a1"), node("a2")}), node("storage"),
          hub("hub B", {node("b1")})},
         "display[own, a1, a2, b1], storage"},
        {"hubs before the display", {hub("hub A", {node("a1")}), hub("hub B"), node("display")}, "display[a1]"},
        {"no display: unchanged", {hub("hub A", {node("a1")}), hub("hub B")}, "hub A[a1], hub B"},
        {"only the first display takes",
         {node("display 1"), node("display 2"), hub("hub", {node("x")})},
         "display 1[x], display 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto nodes = row.nodes;
        TopologyPasses::absorbSiblingHubs(nodes);
        EXPECT_EQ(shape(nodes), row.expected);
    }
}

// The devices beside the hubs are kept, in their places: no device vanishes from the tree.
TEST(TopologyPassesTest, ConsolidateSiblingHubs) {
    // The first hub keeps its place and the children of later hubs are appended to it. A display
    // that already has children stops this and leaves even the empty hub B, while a display
    // without children has no effect.
    const struct {
        const char* name;
        std::vector<DeviceNode> nodes;
        const char* expected;
    } rows[] = {
        {"the first hub takes the others' children; the storage device stays",
         {hub("A", {node("a1")}), node("storage"), hub("B", {node("b1"), node("b2")})},
         "A[a1, b1, b2], storage"},
        {"devices before the first hub keep their place",
         {node("drive"), hub("A"), node("camera"), hub("B", {node("b1")}), node("mouse")},
         "drive, A[b1], camera, mouse"},
        {"a display with children blocks the merge",
         {node("display", Type::unknown, {node("own")}), hub("A", {node("a1")}), hub("B")},
         "display[own], A[a1], B"},
        {"a display without children does not",
         {node("display"), hub("A", {node("a1")}), hub("B", {node("b1")})},
         "display, A[a1, b1]"},
        {"one hub: unchanged", {hub("A", {node("a1")}), node("storage")}, "A[a1], storage"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto nodes = row.nodes;
        TopologyPasses::consolidateSiblingHubs(nodes);
        EXPECT_EQ(shape(nodes), row.expected);
    }
}

TEST(TopologyPassesTest, PromoteDisplaysRunsTheThreeStepsPerPort) {
    // Port 1 shows why the order matters: Monitor first rises through inner and USB3 Hub to the
    // top level, where it becomes a sibling of USB2 Hub and takes its audio. Port 2 has no
    // display, so its hubs are merged with each other.
    std::vector<PhysicalPort> ports{
        port(1, {hub("USB3 Hub", {hub("inner", {node("Monitor")}), node("disk")}), hub("USB2 Hub", {node("audio")})}),
        port(2, {hub("A", {node("a1")}), node("storage"), hub("B", {node("b1")})}),
    };
    TopologyPasses::promoteDisplays(ports);
    EXPECT_EQ(shape(ports), "Port 1: Monitor[disk, audio] | Port 2: A[a1, b1], storage");
}

TEST(TopologyPassesTest, ConsolidateDockChipsets) {
    // Ports 1, 2 and 5 each hold a single generic hub, so they count as one dock. The first of
    // them receives the other hubs' children in port order, and the emptied ports disappear.
    std::vector<PhysicalPort> ports{
        port(1, {hub("USB 3.1 Hub", {node("p1")})}),
        port(2, {hub("USB 3.1 Hub", {node("p2a"), node("p2b")})}),
        port(4, {node("keyboard")}),
        port(5, {hub("USB2.0 Hub", {node("p5")})}),
    };
    TopologyPasses::consolidateDockChipsets(ports);
    EXPECT_EQ(shape(ports), "Port 1: USB 3.1 Hub[p1, p2a, p2b, p5] | Port 4: keyboard");
    // Surviving ports keep their ids, so an id no longer follows from the position in the list.
    EXPECT_EQ(ports[0].id, 1);
    EXPECT_EQ(ports[1].id, 4);
}

TEST(TopologyPassesTest, DockCandidatesHoldOneGenericHubOnly) {
    // Port 2 qualifies in each of these rows and port 1 does not, which leaves a single candidate
    // and nothing to join. Had port 1 counted, y would have moved there.
    const struct {
        const char* name;
        std::vector<PhysicalPort> ports;
        const char* expected;
    } rows[] = {
        {"a generic hub with another device is no candidate",
         {port(1, {hub("Generic Hub", {node("x")}), node("disk")}), port(2, {hub("USB Hub", {node("y")})})},
         "Port 1: Generic Hub[x], disk | Port 2: USB Hub[y]"},
        {"a hub named like a display is no candidate",
         {port(1, {hub("USB Hub Monitor", {node("x")})}), port(2, {hub("USB Hub", {node("y")})})},
         "Port 1: USB Hub Monitor[x] | Port 2: USB Hub[y]"},
        {"a named hub is no candidate",
         {port(1, {hub("CalDigit TS4", {node("x")})}), port(2, {hub("USB Hub", {node("y")})})},
         "Port 1: CalDigit TS4[x] | Port 2: USB Hub[y]"},
        {"a generic name on a device that is no hub",
         {port(1, {node("USB Hub", Type::unknown, {node("x")})}), port(2, {hub("USB Hub", {node("y")})})},
         "Port 1: USB Hub[x] | Port 2: USB Hub[y]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto ports = row.ports;
        TopologyPasses::consolidateDockChipsets(ports);
        EXPECT_EQ(shape(ports), row.expected);
    }
}

TEST(TopologyPassesTest, FlattenGenericHubs) {
    // Children take the place of their hub, so order is kept: with Generic Hub inside USB3.0 Hub,
    // g1 and g2 come before c. Names match in any letter case, as usb hub shows. USB2.1 Hub is not
    // among the generic names and stays with its child.
    const struct {
        const char* name;
        std::vector<DeviceNode> nodes;
        const char* expected;
    } rows[] = {
        {"a generic hub gives way to its children, in place",
         {node("first"), hub("USB 2.0 Hub", {node("c1"), node("c2")}), node("last")},
         "first, c1, c2, last"},
        {"nested generic hubs: grandchildren rise two levels",
         {hub("USB3.0 Hub", {hub("Generic Hub", {node("g1"), node("g2")}), node("c")})},
         "g1, g2, c"},
        {"a generic hub without children just goes", {node("a"), hub("usb hub"), node("b")}, "a, b"},
        {"a hub named like a display stays", {hub("USB Hub Monitor", {node("x")})}, "USB Hub Monitor[x]"},
        {"a named hub stays, its generic hubs go",
         {hub("CalDigit TS4", {hub("USB 3.2 Hub", {node("x")})})},
         "CalDigit TS4[x]"},
        {"all ten generic names",
         {hub("USB 2.0 Hub", {node("1")}), hub("USB 3.0 Hub", {node("2")}), hub("USB 3.1 Hub", {node("3")}),
          hub("USB 3.2 Hub", {node("4")}), hub("USB2.0 Hub", {node("5")}), hub("USB3.0 Hub", {node("6")}),
          hub("USB3.1 Hub", {node("7")}), hub("USB3.2 Hub", {node("8")}), hub("4-Port USB Hub", {node("9")}),
          hub("Generic Hub", {node("10")}), hub("USB2.1 Hub", {node("kept")})},
         "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, USB2.1 Hub[kept]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto nodes = row.nodes;
        TopologyPasses::flattenGenericHubsInSubtree(nodes);
        EXPECT_EQ(shape(nodes), row.expected);
    }
}

WirelessDevice wireless(std::string name, WirelessDevice::Category category, std::optional<std::int64_t> level) {
    WirelessDevice d;
    // Built before name is moved from in the next line; the prefix lets a test tell the id from
    // the name.
    d.id = "id-" + name;
    d.name = std::move(name);
    d.vendorName = "Apple Inc.";
    d.category = category;
    d.batteryLevel = level;
    return d;
}

TEST(TopologyPassesTest, WirelessNodes) {
    using C = WirelessDevice::Category;
    // The trailing space shows that wired names are normalised too before the comparison.
    const std::vector<PhysicalPort> ports{port(1, {hub("Dock", {node("Magic Keyboard ")})})};
    const std::vector<WirelessDevice> devices{
        wireless("magic keyboard", C::keyboard, 90),  // already in the tree, by normalised name
        wireless("Magic Mouse", C::mouse, std::nullopt),
        wireless("Magic Trackpad", C::trackpad, 80),
        wireless("Controller", C::gameController, std::nullopt),
    };
    // The mouse has no level of its own and takes 55 from here; the trackpad reports 80, so the 10
    // must be ignored.
    const BatteryByName batteries{{"magic mouse", 55}, {"magic trackpad", 10}};
    const auto nodes = TopologyPasses::buildWirelessNodes(devices, ports, batteries);
    // The loop below indexes rows by the position in nodes, so the count must be right first.
    ASSERT_EQ(nodes.size(), 3u);

    const struct {
        const char* name;
        std::optional<std::int64_t> level;
        const char* icon;
    } rows[] = {
        {"Magic Mouse", 55, "computermouse"},
        {"Magic Trackpad", 80, "rectangle.and.hand.point.up.left"},  // its own level wins
        {"Controller", std::nullopt, "gamecontroller"},
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto& n = nodes[i];
        EXPECT_EQ(n.name, rows[i].name);
        EXPECT_EQ(n.id, std::string("id-") + rows[i].name);
        EXPECT_EQ(n.batteryLevel, rows[i].level);
        EXPECT_EQ(n.iconHint, rows[i].icon);
        EXPECT_TRUE(n.isWireless);
        EXPECT_EQ(n.deviceType, Type::hid);
        EXPECT_EQ(n.speed, USBDevice::USBSpeed::unknown);
        EXPECT_EQ(n.vendorName, "Apple Inc.");
        // A wireless node has no place on the bus and no power data, so these fields stay empty.
        EXPECT_FALSE(n.locationID || n.linkSpeed_bps || n.powerDraw_mA || n.powerMax_mA);
        EXPECT_TRUE(n.children.empty());
    }
    // Ports and battery levels alone produce no nodes.
    EXPECT_TRUE(TopologyPasses::buildWirelessNodes({}, ports, batteries).empty());
}

TEST(TopologyPassesTest, WiredNamesAreFoundAtAnyDepth) {
    // The keyboard sits two hubs deep, so a search of the port's top level alone would miss it and
    // list it again as wireless.
    const std::vector<PhysicalPort> ports{port(1, {hub("A", {hub("B", {node("Deep Keyboard")})})})};
    const auto nodes = TopologyPasses::buildWirelessNodes(
        {wireless("DEEP KEYBOARD", WirelessDevice::Category::keyboard, 40)}, ports, {});
    EXPECT_TRUE(nodes.empty());
}

}  // namespace
}  // namespace pelmox
