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
    return {{{PortSpec::Kind::usbC, 0.5}}, {{PortSpec::Kind::usbC, 0.3}, {PortSpec::Kind::usbC, 0.6}}};
}

TEST(PortAssignmentTest, CutoutsTakeTheLeftUSBCPortsFirst) {
    struct Case {
        const char* name;
        PortLayout layout;
        std::vector<MacPortCutout> cutouts;  // body from y 100, 200 high, centre 200
    };
    const Case cases[] = {
        {"MacBook Pro", portLayout(MacModel::macBookPro), {{180, L}, {216, L}, {200, R}}},
        {"MacBook Air: only left ones", portLayout(MacModel::macBookAir), {{200, L}, {232, L}}},
        {"iMac: only right ones", portLayout(MacModel::iMac), {{156, R}, {184, R}, {212, R}, {240, R}}},
        {"Mac mini", portLayout(MacModel::macMini), {{170, L}, {210, L}, {144, R}, {172, R}, {200, R}}},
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
    const auto cutouts = macPortCutouts(portLayout(MacModel::macBookPro), 0, 100, 50);
    const auto assigned = assignPorts({7, 3, 9, 1, 4}, cutouts);
    struct Expected {
        std::int64_t port;
        double y;
        Side side;
    };
    const Expected expected[] = {{7, 40, L}, {3, 58, L}, {9, 50, R}, {1, 40, L}, {4, 58, L}};
    ASSERT_EQ(assigned.size(), std::size(expected));
    for (std::size_t i = 0; i < assigned.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(assigned[i].portId, expected[i].port);
        EXPECT_NEAR(assigned[i].cutout.y, expected[i].y, 1e-9);
        EXPECT_EQ(assigned[i].cutout.side, expected[i].side);
    }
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
    const Case cases[] = {
        // The fourth port shares the first cutout, on the left, where the drawing puts it.
        {"two right, one left", twoRightOneLeft(), {true, false, false, true}},
        {"MacBook Pro", portLayout(MacModel::macBookPro), {true, true, false, true}},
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

TEST(PortAssignmentTest, ADisplayHubTakesTheFirstCutout) {
    const HeroRows rows = rowsOf({{1, device("a", "Drive")},
                                  {2, device("disp", "LG Monitor", {device("k", "Keyboard")})}});
    const PortSideMap sides = portSideMap(rows, portLayout(MacModel::macBookPro));
    EXPECT_EQ(sides, (PortSideMap{{2, L}, {1, L}})) << "the display, then the drive, on the two left ports";
}

TEST(PortAssignmentTest, WithTheChargerLeftADockHangsOnTheRight) {
    // MacBook Air: every USB-C port on the left, where the charger stands too.
    const HeroRows rows =
        rowsOf({{1, hub("dock", "Dock", {device("a", "A"), device("b", "B")})}, {2, device("x", "Drive")}});
    PortSideMap sides = portSideMap(rows, portLayout(MacModel::macBookAir));
    ASSERT_EQ(sides, (PortSideMap{{1, L}, {2, L}}));
    moveDocksOffTheCharger(sides, rows);
    EXPECT_EQ(sides, (PortSideMap{{1, R}, {2, L}})) << "the drive stays; a plain device clears the charger itself";
    const FlowchartGeometry geometry =
        computeFlowchart(rows, portLayout(MacModel::macBookAir), {.connected = true}, 1000, {});
    EXPECT_TRUE(geometry.facts.dockRight);
    EXPECT_FALSE(geometry.facts.dockLeft);
    EXPECT_TRUE(computeFlowchart(rows, portLayout(MacModel::macBookAir), {}, 1000, {}).facts.dockLeft)
        << "on battery the dock keeps its port's side";
}

}  // namespace
}  // namespace pelmox
