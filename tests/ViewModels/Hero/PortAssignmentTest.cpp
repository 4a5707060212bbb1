/*
 * Checks how devices get a place on the Mac's edges. A port layout gives an ordered list of
 * cutouts, the device rows give an ordered list of port ids, and pairing the two yields a height
 * and a side for each id. Side maps, the charger's own port and the flowchart's dock facts build
 * on that pairing, so a change in either order can move a device to the other side of the Mac.
 */
#include <gtest/gtest.h>

#include "HeroTestRows.h"
#include "Models/Devices/MacModel.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/PortAssignment.h"

namespace pelmox {
namespace {

using namespace heroTest;
using Side = PortLayout::Side;

constexpr Side L = Side::left;
constexpr Side R = Side::right;

// Two USB-C ports on the right and one on the left (no family has it).
PortLayout twoRightOneLeft() {
    // The left list comes first in the braces, the right list second.
    return {{{PortSpec::Kind::usbC, 0.5}}, {{PortSpec::Kind::usbC, 0.3}, {PortSpec::Kind::usbC, 0.6}}};
}

TEST(PortAssignmentTest, CutoutsTakeTheRightUSBCPortsFirst) {
    struct Case {
        const char* name;
        PortLayout layout;
        std::vector<MacPortCutout> cutouts;  // body from y 100, 200 high, centre 200
    };
    // Heights are 100 + 200 × position, so 0.5 gives 200. Right cutouts come before left ones and
    // each side runs from top to bottom; in the Mac mini row 200 on the right precedes 170 on the
    // left. Ports of other kinds give no cutout, and a layout without USB-C falls back to the
    // centre passed in.
    const Case cases[] = {
        {"MacBook Pro", portLayout(MacModel::macBookPro), {{200, R}, {180, L}, {216, L}}},
        {"MacBook Air: only left ones", portLayout(MacModel::macBookAir), {{200, L}, {232, L}}},
        {"iMac: only right ones", portLayout(MacModel::iMac), {{156, R}, {184, R}, {212, R}, {240, R}}},
        {"Mac mini", portLayout(MacModel::macMini), {{144, R}, {172, R}, {200, R}, {170, L}, {210, L}}},
        {"no USB-C port: the centre of the right edge", PortLayout{{{PortSpec::Kind::magsafe, 0.3}}, {}},
         {{200, R}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cutouts = macPortCutouts(c.layout, 100, 200, 200);
        ASSERT_EQ(cutouts.size(), c.cutouts.size());
        for (std::size_t i = 0; i < cutouts.size(); ++i) {
            EXPECT_NEAR(cutouts[i].y, c.cutouts[i].y, 1e-9) << i;
            EXPECT_EQ(cutouts[i].side, c.cutouts[i].side) << i;
        }
    }
}

TEST(PortAssignmentTest, PortsBeyondTheCutoutsShareThemInTurn) {
    // With a body from 0 to 100 the heights are percentages: 50 right, 40 left, 58 left.
    const auto cutouts = macPortCutouts(portLayout(MacModel::macBookPro), 0, 100, 50);
    const auto assigned = assignPorts({7, 3, 9, 1, 4}, cutouts);
    struct Expected {
        std::int64_t port;
        double y;
        Side side;
    };
    // Ids keep the order given. Three cutouts serve five ports, so the fourth, 1, returns to the
    // first cutout and the fifth, 4, to the second.
    const Expected expected[] = {{7, 50, R}, {3, 40, L}, {9, 58, L}, {1, 50, R}, {4, 40, L}};
    ASSERT_EQ(assigned.size(), std::size(expected));
    for (std::size_t i = 0; i < assigned.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(assigned[i].portId, expected[i].port);
        EXPECT_NEAR(assigned[i].cutout.y, expected[i].y, 1e-9);
        EXPECT_EQ(assigned[i].cutout.side, expected[i].side);
    }
    // With no cutouts there is nothing to share out, and the result is empty.
    EXPECT_TRUE(assignPorts({1, 2}, {}).empty());
}

TEST(PortAssignmentTest, DisplaysThatFeedDevicesComeFirst) {
    const DeviceNode dock = hub("dock", "Dock", {device("a", "A"), device("b", "B")});
    EXPECT_EQ(orderedPortIds(rowsOf({{1, dock}, {2, device("disp", "Studio Display")}})),
              (std::vector<std::int64_t>{1, 2}))
        << "a display without devices is an ordinary device";
    EXPECT_EQ(orderedPortIds(rowsOf({{1, dock}, {2, device("disp", "Studio Display", {device("k", "Keyboard")})}})),
              (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(orderedPortIds({}).empty());
}

TEST(PortAssignmentTest, PortSidesFollowTheDrawnAssignment) {
    const HeroRows fourPorts = rowsOf({{10, device("a", "A")}, {20, device("b", "B")}, {30, device("c", "C")},
                                       {40, device("d", "D")}});
    struct Case {
        const char* name;
        PortLayout layout;
        std::vector<bool> left;  // ports 10, 20, 30, 40
    };
    // The first layout yields right, right, left; MacBook Pro yields right, left, left. In both,
    // the fourth port wraps round to the first cutout. An empty layout has just the fallback
    // cutout on the right.
    const Case cases[] = {
        // The fourth port shares the first cutout, on the right, where the drawing puts it.
        {"two right, one left", twoRightOneLeft(), {false, false, true, false}},
        {"MacBook Pro", portLayout(MacModel::macBookPro), {false, true, true, false}},
        {"MacBook Air: every chain on the left", portLayout(MacModel::macBookAir), {true, true, true, true}},
        {"no USB-C port: every chain on the right", PortLayout{}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t ports[] = {10, 20, 30, 40};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(portIsLeft(ports[i], fourPorts, c.layout), c.left[i]) << ports[i];
        EXPECT_FALSE(portIsLeft(99, fourPorts, c.layout)) << "a port no row uses";
    }
}

TEST(PortAssignmentTest, ADisplayHubTakesTheFirstRightPort) {
    const HeroRows rows = rowsOf({{1, device("a", "Drive")},
                                  {2, device("disp", "LG Monitor", {device("k", "Keyboard")})}});
    // The display holds a keyboard, so port 2 goes first and takes the right cutout; the drive
    // gets the next one, on the left, though its row comes first.
    const PortSideMap sides = portSideMap(rows, portLayout(MacModel::macBookPro));
    EXPECT_EQ(sides, (PortSideMap{{2, R}, {1, L}}));
}

TEST(PortAssignmentTest, WithTheChargerLeftADockHangsOnTheRight) {
    // MacBook Air: every USB-C port on the left, where the charger stands too.
    const HeroRows rows =
        rowsOf({{1, hub("dock", "Dock", {device("a", "A"), device("b", "B")})}, {2, device("x", "Drive")}});
    PortSideMap sides = portSideMap(rows, portLayout(MacModel::macBookAir));
    // Both must start on the left, or the move below would prove nothing.
    ASSERT_EQ(sides, (PortSideMap{{1, L}, {2, L}}));
    // Changes the map in place; the rows tell it which port carries a dock.
    moveDocksOffTheCharger(sides, rows);
    EXPECT_EQ(sides, (PortSideMap{{1, R}, {2, L}})) << "the drive stays; a plain device clears the charger itself";
    const FlowchartGeometry geometry =
        computeFlowchart(rows, portLayout(MacModel::macBookAir), {.connected = true}, 1000, {});
    EXPECT_TRUE(geometry.facts.dockRight);
    EXPECT_FALSE(geometry.facts.dockLeft);
    EXPECT_TRUE(computeFlowchart(rows, portLayout(MacModel::macBookAir), {}, 1000, {}).facts.dockLeft)
        << "on battery the dock keeps its port's side";
    EXPECT_EQ(drawnSideMap(rows, portLayout(MacModel::macBookAir), {.drawn = true}), (PortSideMap{{1, R}, {2, L}}))
        << "drawn on the right, its cable running around the Mac from its left port";
}

// The charger keeps the port it plugs into: a device never shares it, and its cable ends there.
TEST(PortAssignmentTest, TheChargerKeepsItsPort) {
    struct Case {
        const char* name;
        MacModel model;
        bool onUSBC;
        MacPortCutout charger;                   // body from y 100, 200 high
        std::vector<PortAssignment> devices;     // ports 1 and 2
    };
    // The charger's cutout is taken out before the devices are paired. On MacBook Pro a USB-C
    // charger takes 180, so the second device moves on to 216; on MagSafe it stands at 144 and the
    // devices keep 200 and 180. Mac Studio charges through USB-C even with onUSBC false.
    const Case cases[] = {
        {"MacBook Pro on MagSafe: every USB-C port free", MacModel::macBookPro, false, {144, L},
         {{1, {200, R}}, {2, {180, L}}}},
        {"MacBook Pro on USB-C: the first left USB-C port", MacModel::macBookPro, true, {180, L},
         {{1, {200, R}}, {2, {216, L}}}},
        {"Mac Studio: its charging port is a USB-C port", MacModel::macStudio, false, {160, L},
         {{1, {128, R}}, {2, {148, R}}}},
        {"iMac on USB-C: the charging side's first", MacModel::iMac, true, {156, R},
         {{1, {184, R}}, {2, {212, R}}}},
    };
    const HeroRows rows = rowsOf({{1, device("a", "Drive")}, {2, device("b", "Phone")}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortLayout& layout = portLayout(c.model);
        EXPECT_EQ(chargerCutout(layout, 100, 200, c.onUSBC), c.charger);
        EXPECT_EQ(assignMacPorts(rows, layout, {.drawn = true, .onUSBC = c.onUSBC}, 100, 200, 200), c.devices);
    }
    EXPECT_EQ(assignMacPorts(rows, portLayout(MacModel::macBookNeo), {.drawn = true, .onUSBC = true}, 100, 200, 200),
              (std::vector<PortAssignment>{{1, {216, L}}, {2, {216, L}}}))
        << "one USB-C port left for two devices: they share it, never the charger's";
}

TEST(PortAssignmentTest, WithTheChargerDocksComeBeforePlainDevices) {
    const HeroRows rows = rowsOf({{1, device("x", "Drive")},
                                  {2, hub("dock", "Dock", {device("a", "A"), device("b", "B")})},
                                  {3, device("disp", "Studio Display", {device("k", "Keyboard")})}});
    // Without the flag only the display moves forward and the others keep row order. With it the
    // dock overtakes the drive, while the display stays first.
    EXPECT_EQ(orderedPortIds(rows), (std::vector<std::int64_t>{3, 1, 2}));
    EXPECT_EQ(orderedPortIds(rows, true), (std::vector<std::int64_t>{3, 2, 1}));
}

}  // namespace
}  // namespace pelmox
