#include <gtest/gtest.h>

#include <vector>

#include "HeroTestRows.h"
#include "ViewModels/Hero/FlowchartRows.h"

namespace pelmox {
namespace {

using heroTest::device;
using heroTest::hub;
using heroTest::rowsOf;

constexpr double cy = 180;
constexpr double pitch = 40;
const PortSideMap rightPorts{{1, PortLayout::Side::right},
                             {2, PortLayout::Side::right},
                             {3, PortLayout::Side::right},
                             {4, PortLayout::Side::right}};

double yOf(const FlowchartRowLayout& layout, std::size_t row) {
    const double* y = layout.rowY.find(row);
    EXPECT_NE(y, nullptr) << row;
    return y ? *y : -1;
}

DeviceNode located(DeviceNode node, std::int64_t location) {
    node.locationID = location;
    return node;
}

TEST(FlowchartRowsTest, HubWithOneChildStacksWithTwoBecomesADock) {
    const HeroRows stacked = rowsOf({{1, hub("h", "USB Hub", {device("k", "Keyboard")})}});
    const auto single = layoutFlowchartRows(stacked, cy, pitch, rightPorts);
    EXPECT_TRUE(single.hubs.empty());
    EXPECT_DOUBLE_EQ(yOf(single, 0), 160);
    EXPECT_DOUBLE_EQ(yOf(single, 1), 200);

    const HeroRows docked = rowsOf({{1, hub("h", "USB Hub", {device("k", "Keyboard"), device("m", "Mouse")})}});
    const auto dock = layoutFlowchartRows(docked, cy, pitch, {{1, PortLayout::Side::left}});
    ASSERT_EQ(dock.hubs.count("h"), 1u);
    EXPECT_EQ(dock.hubs.at("h").slotYs, (std::vector<double>{160, 200}));
    EXPECT_EQ(dock.hubs.at("h").side, PortLayout::Side::left);
    EXPECT_FALSE(dock.rowY.contains(0)) << "the dock is a plate, not a row";
    EXPECT_DOUBLE_EQ(yOf(dock, 1), 160);
    EXPECT_DOUBLE_EQ(yOf(dock, 2), 200);
    EXPECT_DOUBLE_EQ(*dock.rowToPort.find(2), 200);
}

TEST(FlowchartRowsTest, DisplaySlotsFollowTheModelAndItsChildren) {
    const HeroRows known = rowsOf({{1, device("d", "Apple Studio Display", {device("c", "Camera")})}});
    EXPECT_EQ(layoutFlowchartRows(known, cy, pitch, rightPorts).displays.at("d").slotYs,
              (std::vector<double>{140, 180, 220}))
        << "three downstream ports for one child";
    HeroRows unknown = rowsOf({{1, device("d", "LG Monitor", {device("c", "Camera")})}});
    unknown[1].parentDisp = "elsewhere";  // none of its rows is marked as its child
    const auto layout = layoutFlowchartRows(unknown, cy, pitch, rightPorts);
    EXPECT_EQ(layout.displays.at("d").slotYs, (std::vector<double>{180}));
    EXPECT_TRUE(layout.displays.at("d").directChildRowIdxs.empty());
}

TEST(FlowchartRowsTest, DisplayChildrenTakeTheirUSBPortOrTheNextFreeBelow) {
    // Children on USB ports 2, 2 and 3 of a three-port display.
    const HeroRows rows =
        rowsOf({{1, located(device("d", "Apple Studio Display",
                                   {located(device("a", "A"), 0x01120000), located(device("b", "B"), 0x01120000),
                                    located(device("c", "C"), 0x01130000)}),
                            0x01100000)}});
    const auto layout = layoutFlowchartRows(rows, cy, pitch, rightPorts);
    EXPECT_DOUBLE_EQ(yOf(layout, 1), 180) << "port 2";
    EXPECT_DOUBLE_EQ(yOf(layout, 2), 220) << "port 2 taken: the next below";
    EXPECT_DOUBLE_EQ(yOf(layout, 3), 220) << "port 3 taken and last: shared";
    EXPECT_DOUBLE_EQ(*layout.rowToPort.find(3), 220);
    EXPECT_FALSE(layout.rowY.contains(0)) << "the display is drawn as a monitor";
}

TEST(FlowchartRowsTest, RightDevicesAlternateOutsideThePlacedBand) {
    // A right dock with five children spans 100…260.
    std::vector<DeviceNode> five;
    for (const char* id : {"1", "2", "3", "4", "5"}) five.push_back(device(id, "Disk"));
    const HeroRows rows =
        rowsOf({{1, hub("h", "Dock", five)}, {2, device("x", "X")}, {3, device("y", "Y")}, {4, device("z", "Z")}});
    const auto layout = layoutFlowchartRows(rows, cy, pitch, rightPorts);
    EXPECT_EQ(layout.hubs.at("h").slotYs, (std::vector<double>{100, 140, 180, 220, 260}));
    EXPECT_DOUBLE_EQ(yOf(layout, 6), 60);
    EXPECT_DOUBLE_EQ(yOf(layout, 7), 300);
    EXPECT_DOUBLE_EQ(yOf(layout, 8), 20);
}

TEST(FlowchartRowsTest, RowsBesideTheMacKeepNinetyPercentOfAPitchApart) {
    // On the left: a hub stacked with its one child (hub at 160) and a device spread on the
    // middle (180), 20 apart.
    const PortSideMap left{{1, PortLayout::Side::left}, {2, PortLayout::Side::left}};
    const HeroRows rows = rowsOf({{1, hub("h", "USB Hub", {device("k", "Keyboard")})}, {2, device("x", "X")}});
    const auto layout = layoutFlowchartRows(rows, cy, pitch, left);
    EXPECT_DOUBLE_EQ(yOf(layout, 0), 160);
    EXPECT_DOUBLE_EQ(yOf(layout, 2), 196) << "moved to 36 below the hub";
    EXPECT_DOUBLE_EQ(yOf(layout, 1), 200) << "nested rows are not separated";
}

// The charger stands on the middle line left of the Mac: devices on left ports go below and
// above it, never onto it, each on the side of the charger's port its own cutout is, in the
// order of the cutouts (so that their cables do not cross); without the charger they are spread
// on the middle.
TEST(FlowchartRowsTest, LeftDevicesClearTheChargerInTheOrderOfTheirPorts) {
    const PortSideMap left{{1, PortLayout::Side::left}, {2, PortLayout::Side::left}, {3, PortLayout::Side::left}};
    const HeroRows rows = rowsOf({{1, device("a", "A")}, {2, device("b", "B")}, {3, device("c", "C")}});
    struct Case {
        const char* name;
        PortYMap cutouts;
        std::vector<double> ys;
    };
    const Case cases[] = {
        {"every cutout below the charger's port", {{1, 190}, {2, 170}, {3, 210}}, {260, 220, 300}},
        {"one above it", {{1, 130}, {2, 170}, {3, 210}}, {140, 220, 260}},
        {"two above it, the higher one higher", {{1, 120}, {2, 135}, {3, 210}}, {100, 140, 220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutFlowchartRows(rows, cy, pitch, left, ChargerBeside{150, c.cutouts});
        for (std::size_t row = 0; row < 3; ++row) EXPECT_DOUBLE_EQ(yOf(layout, row), c.ys[row]) << row;
    }
    const auto spread = layoutFlowchartRows(rows, cy, pitch, left);
    for (std::size_t row = 0; row < 3; ++row) EXPECT_DOUBLE_EQ(yOf(spread, row), 140 + 40.0 * row) << "on the middle";
}

// A hub with one child on a left port stands with its child beside the charger, not on it.
TEST(FlowchartRowsTest, AHubWithOneChildClearsTheCharger) {
    const PortSideMap left{{1, PortLayout::Side::left}};
    const HeroRows rows = rowsOf({{1, hub("h", "USB Hub", {device("k", "Keyboard")})}});
    const PortYMap cutouts{{1, 200}};
    const auto layout = layoutFlowchartRows(rows, cy, pitch, left, ChargerBeside{150, cutouts});
    EXPECT_DOUBLE_EQ(yOf(layout, 0), cy + pitch) << "the hub below the charger";
    EXPECT_DOUBLE_EQ(yOf(layout, 1), cy + 2 * pitch) << "its child below it";
}

}  // namespace
}  // namespace pelmox
