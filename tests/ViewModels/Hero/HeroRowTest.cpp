/*
 * Small device trees are flattened into rows, and the tests check what can be read back from the
 * flat list. Each row carries its depth, its port and the id of the display above it, so the later
 * questions about ports, displays and docks need no tree. Row indexes in the expectations follow
 * depth-first order, which makes that order part of what every test here relies on.
 */
#include <gtest/gtest.h>

#include "HeroTestRows.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {
namespace {

using namespace heroTest;

TEST(HeroRowTest, FlatteningKeepsDepthFirstOrderAndNamesTheDisplayAbove) {
    const DeviceNode keyboard = device("kbd", "Keyboard");
    const DeviceNode drive = device("drv", "Drive");
    const DeviceNode innerHub = hub("hub", "USB Hub", {device("cam", "Camera")});
    const HeroRows rows = rowsOf({{3, device("disp", "Studio Display", {keyboard, innerHub, drive})},
                                  {1, hub("dock", "Dock", {device("eth", "Ethernet")})}});

    struct Expected {
        const char* id;
        std::int64_t depth;
        std::int64_t port;
        std::optional<std::string> parentDisp;
    };
    // Port 3 is handed down from the top-level display to each row below it, even the camera at
    // depth 2. The Dock is no display, so its child has no display above it.
    const Expected expected[] = {
        {"disp", 0, 3, std::nullopt}, {"kbd", 1, 3, "disp"}, {"hub", 1, 3, "disp"},
        // A hub passes the display above it down unchanged.
        {"cam", 2, 3, "disp"},        {"drv", 1, 3, "disp"}, {"dock", 0, 1, std::nullopt},
        {"eth", 1, 1, std::nullopt},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].node.id, expected[i].id);
        EXPECT_EQ(rows[i].depth, expected[i].depth);
        EXPECT_EQ(rows[i].portId, expected[i].port);
        EXPECT_EQ(rows[i].parentDisp, expected[i].parentDisp);
    }
    EXPECT_TRUE(rows[0].isDisplayHub());
    EXPECT_TRUE(hasDisplayHub(rows));
    EXPECT_TRUE(hasRowUnderDisplay(rows));
}

TEST(HeroRowTest, TopologyPortsWithoutDevicesGiveNoRowsAndPortsAreListedOnce) {
    DeviceTopology topology;
    topology.ports = {{2, "Port 2", {device("a", "A"), device("b", "B")}}, {5, "Port 5", {}},
                      {1, "Port 1", {device("c", "C")}}};
    const HeroRows rows = flattenTopology(topology);
    ASSERT_EQ(rows.size(), 3u);
    // Ports come in the order their first row appears, not by number. Port 2 has two rows but is
    // listed once, and port 5 has none and drops out.
    EXPECT_EQ(uniquePorts(rows), (std::vector<std::int64_t>{2, 1}));
    EXPECT_FALSE(hasDisplayHub(rows));
    EXPECT_FALSE(hasRowUnderDisplay(rows));
    EXPECT_TRUE(uniquePorts({}).empty());
}

TEST(HeroRowTest, AHubIsADockOnlyWithTwoDirectChildren) {
    // The rows are h, inner, x, y at depths 0, 1, 2, 2, so h has one direct child, row 1, although
    // three devices hang below it.
    const HeroRows one = rowsOf({{1, hub("h", "Hub", {hub("inner", "Inner", {device("x", "X"), device("y", "Y")})})}});
    const HeroRows two = rowsOf({{1, hub("h", "Hub", {device("x", "X"), device("y", "Y")})}});
    const HeroRows display = rowsOf({{1, hub("d", "Pro Display XDR", {device("x", "X"), device("y", "Y")})}});
    EXPECT_FALSE(isDock(one, 0)) << "rows deeper than 1 do not count";
    EXPECT_TRUE(isDock(two, 0));
    EXPECT_FALSE(isDock(display, 0)) << "a display is drawn as a monitor";
    EXPECT_FALSE(isDock(two, 1));
    EXPECT_EQ(directChildrenOfTopLevelRow(one, 0), (std::vector<std::size_t>{1}));
    EXPECT_EQ(directChildrenOfTopLevelRow(two, 0), (std::vector<std::size_t>{1, 2}));
}

}  // namespace
}  // namespace pelmox
