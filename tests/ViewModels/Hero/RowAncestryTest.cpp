/*
 * Checks how a row in the flat list of devices finds its parent, its dock and the side of the Mac
 * it is drawn on. The hierarchy is not stored as links: it follows from each row's depth and its
 * place in the list. A row's side can depend on its parent's, so sides have to be recorded for
 * parents before their children are asked about.
 */
#include <gtest/gtest.h>

#include "HeroTestRows.h"
#include "ViewModels/Hero/RowAncestry.h"

namespace pelmox {
namespace {

using namespace heroTest;
using Side = PortLayout::Side;

TEST(RowAncestryTest, TheParentIsTheNearestEarlierRowOneLevelUp) {
    const HeroRows rows{row("A", 0), row("B", 1), row("C", 2), row("D", 1), row("E", 0)};
    const HeroRows orphan{row("A", 0), row("Z", 2)};
    struct Case {
        const HeroRows& rows;
        std::size_t child;
        std::optional<std::size_t> parent;
    };
    // Row 3 at depth 1 passes over rows 2 and 1 and finds row 0, the nearest at depth 0. In the
    // second list, row 1 is at depth 2 with nothing at depth 1 before it, so it has no parent.
    const Case cases[] = {
        {rows, 0, std::nullopt}, {rows, 1, 0},  {rows, 2, 1},  {rows, 3, 0},
        {rows, 4, std::nullopt}, {orphan, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[c.child].node.id);
        EXPECT_EQ(findParentRowIdx(c.rows, c.child), c.parent);
    }
}

TEST(RowAncestryTest, TheDockAncestorIsTheTopLevelRowWhenItIsADock) {
    const HeroRows rows{row("dock", 0), row("hub", 1), row("deep", 2), row("other", 0), row("x", 1)};
    const HeroRows orphan{row("A", 0), row("Z", 2)};
    const DockMap docks{{"dock", dockOn(Side::left)}};
    // The arguments are the row's depth and then its index. The dock itself is not its own
    // ancestor.
    EXPECT_EQ(dockAncestorId(0, 0, rows, docks), std::nullopt) << "a top-level row";
    EXPECT_EQ(dockAncestorId(1, 1, rows, docks), "dock");
    // The search climbs from row 2 over row 1 to row 0, so a device behind a hub still belongs to
    // the dock.
    EXPECT_EQ(dockAncestorId(2, 2, rows, docks), "dock");
    EXPECT_EQ(dockAncestorId(1, 4, rows, docks), std::nullopt) << "its top-level row is no dock";
    EXPECT_EQ(dockAncestorId(2, 1, orphan, docks), std::nullopt) << "the chain breaks off";
}

TEST(RowAncestryTest, SideForRowTakesTheFirstRuleThatApplies) {
    const HeroRows rows{
        row("onMonitor", 1, 1, "disp"),  // 0: below a drawn monitor, its port on the left
        row("dock", 0, 1),               // 1
        row("dockChild", 1, 1),          // 2
        row("leftDevice", 0, 1),         // 3
        row("leftChild", 1, 1),          // 4: its parent went left
        row("nested", 1, 9),             // 5: its parent, row 3, went left
        row("top", 0, 1),                // 6: a top-level row on a left port
        row("unknownPort", 0, 9),        // 7
        row("underUndrawn", 1, 1, "gone"),  // 8: below a display without a monitor, parent 7 unsided
    };
    const MonitorMap monitors{{"disp", MonitorPlacement{}}};
    const DockMap docks{{"dock", dockOn(Side::left)}};
    const PortSideMap portSides{{1, Side::left}};
    SideByRow sideByRow;
    // Only row 3 has a side on record. Rows 4 and 5 can inherit it, while row 8 finds nothing for
    // its parent, row 7.
    sideByRow.set(3, Side::left);
    const RowSideContext frame{monitors, docks, sideByRow, portSides};

    struct Case {
        std::size_t row;
        std::optional<std::string> dock;
        Side side;
    };
    // The rules in order: below a drawn monitor goes right, below a dock takes the dock's side, a
    // nested row takes its parent's side, a top-level row takes its port's side, and the rest go
    // right. Rows 0 and 8 go right although port 1 is on the left.
    const Case cases[] = {
        {0, std::nullopt, Side::right}, {2, "dock", Side::left},        {4, std::nullopt, Side::left},
        {6, std::nullopt, Side::left},  {7, std::nullopt, Side::right}, {8, std::nullopt, Side::right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rows[c.row].node.id);
        EXPECT_EQ(sideForRow(rows, c.row, c.dock, frame), c.side);
    }
    SideByRow empty;
    const RowSideContext fresh{monitors, docks, empty, portSides};
    EXPECT_EQ(sideForRow(rows, 4, std::nullopt, fresh), Side::right)
        << "a nested row whose parent has no side yet goes right, whatever its port";
    EXPECT_EQ(sideForRow(rows, 5, std::nullopt, frame), Side::left) << "inherits row 3's side";
}

}  // namespace
}  // namespace pelmox
