/*
 * Checks how a flat list of USB devices becomes a tree per port. The helpers usb and build make
 * device records and run the whole builder, and shape turns the result into text to compare.
 * Location numbers drive the nesting: the top byte picks the port, and a device hangs below its
 * nearest listed ancestor. Other tests cover dropped billboards, copied fields, battery lookup and
 * display names.
 */
#include <gtest/gtest.h>

#include "Models/Devices/DeviceTopology.h"
#include "Models/Devices/DeviceTreeShape.h"
#include "Models/Devices/TopologyBuilder.h"

namespace pelmox {
namespace {

using test::shape;
using Type = USBDevice::DeviceType;

USBDevice usb(std::string name, std::optional<std::int64_t> location, Type type = Type::storage) {
    USBDevice d;
    d.id = name;
    d.name = std::move(name);
    d.locationID = location;
    d.deviceType = type;
    // Class 0 keeps a test device clear of the billboard filter, which drops class 17.
    d.deviceClass = 0;
    return d;
}

DeviceTopology build(const std::vector<USBDevice>& devices, const BatteryByName& batteries = {},
                     const std::vector<WirelessDevice>& wireless = {}) {
    // The Mac model is fixed here and must come back as the topology's macModel.
    return TopologyBuilder::build(devices, MacModel::macMini, batteries, wireless);
}

TEST(TopologyBuilderTest, ParentLocationClearsTheDeepestPortGroup) {
    // Below the top byte, each hex digit is one port step. The lowest digit that is not zero is
    // cleared: 0x14123456 gives 0x14123450. When no step would be left, as for 0x14100000, there
    // is no parent.
    const struct {
        std::int64_t location;
        std::optional<std::int64_t> parent;
    } rows[] = {
        {0x14110000, 0x14100000},
        {0x14123000, 0x14120000},
        {0x14123456, 0x14123450},
        {0x14100000, std::nullopt},  // directly on the root port
        {0x14000000, std::nullopt},  // no port groups at all
        {0x00000000, std::nullopt},
        {0x00000001, std::nullopt},  // only the deepest group: clearing it leaves nothing
        {0x00010001, 0x00010000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        EXPECT_EQ(TopologyBuilder::parentLocation(row.location), row.parent);
    }
}

TEST(TopologyBuilderTest, TreesFromLocationIdentifiers) {
    // The top byte 0x14 is 20, hence Port 20. For c at 0x14123000 the parent 0x14120000 is not
    // listed, so the search goes on to 0x14100000, which is a. Device d at 0x01121000 belongs
    // under c2 at 0x01120000, though it is listed last.
    const struct {
        const char* name;
        std::vector<USBDevice> devices;
        const char* expected;
    } rows[] = {
        {"child below its parent", {usb("a", 0x14100000), usb("b", 0x14110000)}, "Port 20: a[b]"},
        {"missing parent: the grandparent adopts",
         {usb("a", 0x14100000), usb("c", 0x14123000)},
         "Port 20: a[c]"},
        {"no ancestor: top level", {usb("c", 0x14120000)}, "Port 20: c"},
        {"no location: port 0", {usb("x", std::nullopt), usb("a", 0x14100000)}, "Port 0: x | Port 20: a"},
        {"ports ascend whatever the input order",
         {usb("two", 0x02100000), usb("one", 0x01100000)},
         "Port 1: one | Port 2: two"},
        {"children keep input order",
         {usb("c2", 0x01120000), usb("a", 0x01100000), usb("c1", 0x01110000), usb("d", 0x01121000)},
         "Port 1: a[c2[d], c1]"},
        {"a child listed before its parent", {usb("b", 0x05110000), usb("a", 0x05100000)}, "Port 5: a[b]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shape(build(row.devices).ports), row.expected);
    }
}

TEST(TopologyBuilderTest, PortsCarryTheirRootIndexAndLabel) {
    const auto topology = build({usb("a", 0x14100000), usb("b", 0x14110000)});
    ASSERT_EQ(topology.ports.size(), 1u);
    EXPECT_EQ(topology.ports[0].id, 20);
    EXPECT_EQ(topology.ports[0].label, "Port 20");
    EXPECT_EQ(topology.macModel, MacModel::macMini);
    ASSERT_EQ(topology.ports[0].devices.size(), 1u);
    const auto& a = topology.ports[0].devices[0];
    EXPECT_EQ(a.locationID, 0x14100000);
    ASSERT_EQ(a.children.size(), 1u);
    EXPECT_EQ(a.children[0].id, "b");
    EXPECT_FALSE(a.isWireless);
    EXPECT_FALSE(topology.ports[0].isEmpty());
}

TEST(TopologyBuilderTest, BillboardDevicesAreDropped) {
    auto byClass = usb("TS4", 0x01200000);
    // The name gives no hint here, so class 17 alone must get the device dropped.
    byClass.deviceClass = 17;
    // The class stays 0 here, so the name alone decides, whatever its letter case.
    auto byName = usb("Dock BillBoard Device", 0x01300000);
    const auto topology = build({usb("drive", 0x01100000), byClass, byName});
    EXPECT_EQ(shape(topology.ports), "Port 1: drive");
    EXPECT_TRUE(build({byClass}).ports.empty()) << "a port only billboards hold has no port";
}

TEST(TopologyBuilderTest, NodesCopyTheDeviceFields) {
    USBDevice d = usb("SSD", 0x01100000);
    d.speed = USBDevice::USBSpeed::superSpeedPlus;
    d.linkSpeed_bps = 10'000'000'000;
    // Three different currents show which one is used: 896 becomes the draw and 900 the maximum,
    // while 12 must reach neither.
    d.powerSinkAllocation_mA = 896;
    d.powerSinkCapability_mA = 900;
    d.busPowerUsed_mA = 12;
    d.vendorName = "Samsung";
    const auto node = TopologyBuilder::makeNode(d, {}, {});
    EXPECT_EQ(node.speed, USBDevice::USBSpeed::superSpeedPlus);
    EXPECT_EQ(node.linkSpeed_bps, 10'000'000'000);
    EXPECT_EQ(node.powerDraw_mA, 896);
    EXPECT_EQ(node.powerMax_mA, 900);
    EXPECT_EQ(node.vendorName, "Samsung");
    EXPECT_EQ(node.deviceType, Type::storage);
    EXPECT_FALSE(node.iconHint);
}

TEST(TopologyBuilderTest, BatteryLevelsByName) {
    // Names are trimmed and lowered, then looked up exactly, and after that by either text
    // containing the other. Exact comes first, so keyboard with 50 loses to magic keyboard with
    // 80. Empty texts need a rule of their own, since an empty string is contained in every
    // string.
    const struct {
        const char* name;
        BatteryByName map;
        std::optional<std::int64_t> level;
    } rows[] = {
        {"Magic Keyboard", {{"magic keyboard", 80}}, 80},
        {"Magic Keyboard", {{"keyboard", 50}}, 50},                     // the name contains the key
        {"Magic Keyboard", {{"magic keyboard with touch id", 70}}, 70},  // the key contains the name
        {"  MAGIC keyboard\n", {{"magic keyboard", 80}}, 80},
        {"Magic Keyboard", {}, std::nullopt},
        {"Magic Keyboard", {{"mouse", 40}}, std::nullopt},
        {"Magic Keyboard", {{"keyboard", 50}, {"magic keyboard", 80}}, 80},  // exact before substring
        {"   ", {{"keyboard", 50}}, std::nullopt},  // an empty name matches nothing
        {"Magic Keyboard", {{"", 30}}, std::nullopt},  // nor does an empty key
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TopologyBuilder::makeNode(usb(row.name, 0x01100000, Type::hid), {}, row.map).batteryLevel,
                  row.level);
    }
}

TEST(TopologyBuilderTest, ExternalDisplays) {
    // A known display is recognised by part of its name in any letter case, so a suffix such as
    // (2) does no harm.
    const struct {
        const char* name;
        ExternalDisplay display;
    } rows[] = {
        {"Apple Studio Display", ExternalDisplay::studioDisplay},
        {"STUDIO DISPLAY", ExternalDisplay::studioDisplay},
        {"Pro Display XDR", ExternalDisplay::proDisplayXDR},
        {"pro display xdr (2)", ExternalDisplay::proDisplayXDR},
        {"LG UltraFine Display", ExternalDisplay::generic},
        {"", ExternalDisplay::generic},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto display = detectExternalDisplay(row.name);
        EXPECT_EQ(display, row.display);
        // Known displays report 3 downstream ports and generic ones 0.
        const bool known = row.display != ExternalDisplay::generic;
        EXPECT_EQ(isKnown(display), known);
        EXPECT_EQ(downstreamPortCount(display), known ? 3 : 0);
    }
}

TEST(TopologyBuilderTest, EmptyInputsGiveAnEmptyTopology) {
    const auto topology = build({});
    EXPECT_TRUE(topology.ports.empty());
    EXPECT_TRUE(topology.wirelessDevices.empty());
}

// All passes together, on the shape the simulated Mac's dock has: a display behind the dock's
// USB 3 hub, a drive beside it and an audio device on the USB 2 companion hub.
TEST(TopologyBuilderTest, DockWithDisplayBecomesTheDisplay) {
    // The hub at 0x03140000 gives way to the display below it, and the hub at 0x03100000 then does
    // the same, leaving the display with the SSD. The display next takes the children of the USB 2
    // hub beside it, the audio device and a generic hub. Flattening that hub lifts the card reader
    // to third place.
    const std::vector<USBDevice> devices{
        usb("USB3.1 Hub", 0x03100000, Type::hub),   usb("Portable SSD", 0x03110000),
        usb("USB3.1 Hub", 0x03140000, Type::hub),   usb("LG UltraFine Display", 0x03141000, Type::unknown),
        usb("USB2.0 Hub", 0x03200000, Type::hub),   usb("USB Audio", 0x03230000, Type::audio),
        usb("Generic Hub", 0x03240000, Type::hub),  usb("Card Reader", 0x03241000),
    };
    const auto topology = build(devices, {}, {});
    EXPECT_EQ(shape(topology.ports), "Port 3: LG UltraFine Display[Portable SSD, USB Audio, Card Reader]");
}

}  // namespace
}  // namespace pelmox
