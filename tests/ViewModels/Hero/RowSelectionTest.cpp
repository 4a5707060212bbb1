/*
 * Checks the small queries the layout uses to pick and order rows, docks and monitors around the
 * Mac. Several of them read maps that are filled as the layout proceeds, so much here is about
 * what a missing entry means. A row without a y is not a root, a port without a side counts as
 * right, and a row not marked as placed is unplaced.
 */
#include <gtest/gtest.h>

#include "HeroTestRows.h"
#include "ViewModels/Hero/RowSelection.h"

namespace pelmox {
namespace {

using namespace heroTest;
using Side = PortLayout::Side;

// A slot lies at centre + (index - (count - 1) / 2) * spacing. The first of two is 200 - 0.5 * 40
// = 180, and with an odd count the middle slot falls on the centre itself.
TEST(RowSelectionTest, SlotsAreCentredOnTheHub) {
    EXPECT_DOUBLE_EQ(centredSlotY(0, 200, 1, 40), 200);
    EXPECT_DOUBLE_EQ(centredSlotY(0, 200, 2, 40), 180);
    EXPECT_DOUBLE_EQ(centredSlotY(1, 200, 2, 40), 220);
    EXPECT_DOUBLE_EQ(centredSlotY(0, 200, 3, 40), 160);
    EXPECT_DOUBLE_EQ(centredSlotY(1, 200, 3, 40), 200);
    EXPECT_DOUBLE_EQ(centredSlotY(2, 200, 3, 40), 240);
}

TEST(RowSelectionTest, LocationOfTheFirstRowWithTheDevice) {
    DeviceNode withLocation = device("hub", "Hub");
    withLocation.locationID = 0x01100000;
    const HeroRows rows = rowsOf({{1, withLocation}, {2, device("plain", "Plain")}});
    EXPECT_EQ(locationIdForDevice(rows, "hub"), 0x01100000);
    // A device that is found but has no location gives the same answer as a device that is not
    // there.
    EXPECT_EQ(locationIdForDevice(rows, "plain"), std::nullopt);
    EXPECT_EQ(locationIdForDevice(rows, "missing"), std::nullopt);
}

TEST(RowSelectionTest, RowsBesideTheMacBySide) {
    // The list is flattened depth first, so the monitor becomes row 3 and the mouse below it row
    // 4.
    const HeroRows rows = rowsOf({
        {1, device("left", "Drive")},                                    // 0
        {2, device("right", "Camera")},                                  // 1
        {3, device("unassigned", "Keyboard")},                           // 2
        {1, device("disp", "LG Monitor", {device("under", "Mouse")})},  // 3, 4
        {2, device("unplaced", "Hub")},                                  // 5
    });
    const PortSideMap sides{{1, Side::left}, {2, Side::right}};
    RowYMap rowY;
    // Row 5 is left out on purpose, to show that a row without a y is never a root.
    for (std::size_t i : {0, 1, 2, 3, 4}) rowY.set(i, 100.0 * static_cast<double>(i));

    struct Case {
        std::size_t row;
        bool leftPort;
        bool leftRoot;
        bool rightRoot;
    };
    const Case cases[] = {
        {0, true, true, false},
        {1, false, false, true},
        {2, false, false, true},   // a port without a side counts as right
        {3, true, false, false},   // a display with devices is drawn as a monitor
        {4, true, false, false},   // hangs below a display
        {5, false, false, false},  // has no y
    };
    // Left and right port rows are exact opposites, so one flag covers both. The root queries are
    // stricter: rows 3 to 5 are neither a left nor a right root, though each has a left or right
    // port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(isLeftPortRow(c.row, rows, sides), c.leftPort);
        EXPECT_EQ(isRightPortRow(c.row, rows, sides), !c.leftPort);
        EXPECT_EQ(leftRootRowIndex(c.row, rows, rowY, sides).has_value(), c.leftRoot);
        EXPECT_EQ(rightRootRowIndex(c.row, rows, rowY, sides).has_value(), c.rightRoot);
    }
    // The result is the row's own index, not its position among the roots.
    EXPECT_EQ(leftRootRowIndex(0, rows, rowY, sides), 0u);
}

TEST(RowSelectionTest, RowsSortByTheirYWithAMissingOneAsZero) {
    RowYMap rowY;
    rowY.set(0, 120);
    rowY.set(1, -10);
    EXPECT_TRUE(rowYAscending(1, 0, rowY));
    EXPECT_FALSE(rowYAscending(0, 1, rowY));
    EXPECT_TRUE(rowYAscending(1, 7, rowY)) << "-10 before an absent 0";
    EXPECT_TRUE(rowYAscending(7, 0, rowY));
    // Two missing rows both read as 0, and neither comes before the other. A comparison used for
    // sorting must be strict like this.
    EXPECT_FALSE(rowYAscending(7, 8, rowY));
}

TEST(RowSelectionTest, PlacedRowsAndDocks) {
    PlacedRows placed;
    EXPECT_TRUE(isUnplacedRow(0, placed));
    placed.set(3, true);
    // Marking row 3 says nothing about the rows before it: row 2 stays unplaced.
    EXPECT_FALSE(isUnplacedRow(3, placed));
    EXPECT_TRUE(isUnplacedRow(2, placed));

    EXPECT_FALSE(hasLeftDock({}));
    DockMap docks{{"a", dockOn(Side::right)}};
    EXPECT_FALSE(hasLeftDock(docks));
    docks["b"] = dockOn(Side::left);
    EXPECT_TRUE(hasLeftDock(docks));
}

TEST(RowSelectionTest, MonitorsStrictlyRightOfAPoint) {
    const MonitorMap monitors{{"a", monitorAt(300)}, {"b", monitorAt(500)}};
    EXPECT_EQ(monitorsRightOf(monitors, 300).size(), 1u) << "a monitor whose left edge equals x is left out";
    // The edges lie 20 to the left of the x given to monitorAt, so 300 and 500 become 280 and 480.
    EXPECT_EQ(monitorLeftEdges(monitorsRightOf(monitors, 100)), (std::vector<double>{280, 480}));
    EXPECT_TRUE(monitorsRightOf(monitors, 500).empty());
    EXPECT_TRUE(monitorLeftEdges({}).empty());
}

}  // namespace
}  // namespace pelmox
