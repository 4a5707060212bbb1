/*
 * Checks how much width the flowchart needs for given rows, ports and power, and the facts about
 * the rows that such a measurement depends on. Rows are first assigned to sides of the Mac by
 * portSideMap, and flowchartRowFacts and dockSidesPresent then read that map. The extent tests
 * pass the port layout itself and compare one total.
 */
#include <gtest/gtest.h>

#include "HeroTestRows.h"
#include "Models/Devices/MacModel.h"
#include "ViewModels/Hero/FlowchartExtent.h"
#include "ViewModels/Hero/PortAssignment.h"

namespace pelmox {
namespace {

using namespace heroTest;

// Derives the children's ids from the dock's id, so that several docks in one row list would not
// share ids.
DeviceNode twoChildDock(std::string id) { return hub(id, "Dock", {device(id + "a", "A"), device(id + "b", "B")}); }
DeviceNode displayHub(std::string id) { return device(id, "Studio Display", {device(id + "k", "Keyboard")}); }

// Charger connected, cable 60, adapter 72, Mac 210, monitor 180, name budget 250.
ExtentArgs charger(bool vertical = false) { return {true, false, 60, 72, 210, 180, 0, 250, vertical}; }
// Differs from charger() in the first flag alone; the adapter's 72 is still passed but must not be
// counted.
ExtentArgs noPower(bool vertical = false) { return {false, false, 60, 72, 210, 180, 0, 250, vertical}; }

TEST(FlowchartExtentTest, WorkedNumbers) {
    struct Case {
        const char* name;
        HeroRows rows;
        MacModel model;
        ExtentArgs args;
        double extent;
    };
    // A named device needs its cable and the name budget, 60 + 250 = 310, and each total ends with
    // the Mac's 210 and a margin of 24. On the left the larger of charger (60 + 72 = 132) and dock
    // (60 + 38 + 310 = 408) counts, not their sum: 408 + 234 = 642. On the right a display takes
    // 60 + 180 = 240 plus 310 for its children, and a dock there is added on top: 210 + 550 + 408
    // + 24 = 1192.
    const Case cases[] = {
        {"no rows, no power: the Mac and the margin", {}, MacModel::macBookPro, noPower(), 210 + 24},
        {"no rows, charger: 60 + 72 + 210 + 24", {}, MacModel::macBookPro, charger(), 366},
        {"no rows, power through a display: no adapter", {}, MacModel::macBookPro,
         {true, true, 60, 72, 210, 180, 0, 250, false}, 234},
        {"left dock with a charger: max(132, 60 + 38 + 310)", rowsOf({{1, twoChildDock("d")}}),
         MacModel::macBookAir, charger(), 408 + 210 + 24},
        {"left dock, display children stacked: 60 + 38 + 100", rowsOf({{1, twoChildDock("d")}}),
         MacModel::macBookAir, noPower(true), 198 + 210 + 24},
        {"a device on a left port: cable and name", rowsOf({{1, device("x", "Drive")}}), MacModel::macBookAir,
         noPower(), 310 + 210 + 24},
        {"a device on a right port", rowsOf({{1, device("x", "Drive")}}), MacModel::iMac, noPower(), 310 + 210 + 24},
        {"display hub with children: 240 + 310", rowsOf({{1, displayHub("s")}}), MacModel::macStudio, noPower(),
         210 + 550 + 24},
        {"display hub, children stacked: 240", rowsOf({{1, displayHub("s")}}), MacModel::macStudio, noPower(true),
         210 + 240 + 24},
        {"a right device beside a display hub adds nothing", rowsOf({{1, displayHub("s")}, {2, device("x", "X")}}),
         MacModel::iMac, noPower(), 210 + 550 + 24},
        {"a right dock adds to the monitor's term", rowsOf({{1, displayHub("s")}, {2, twoChildDock("d")}}),
         MacModel::iMac, noPower(), 210 + 550 + 408 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(measureHorizontalExtent(c.rows, portLayout(c.model), c.args), c.extent);
    }
}

TEST(FlowchartExtentTest, ThePeripheralOffsetChangesNothing) {
    const HeroRows rows = rowsOf({{1, displayHub("s")}, {2, device("x", "X")}});
    ExtentArgs offset = charger();
    // A large offset is used so that even a partial influence on the total would show.
    offset.periphOffset = 500;
    EXPECT_DOUBLE_EQ(measureHorizontalExtent(rows, portLayout(MacModel::macBookPro), offset),
                     measureHorizontalExtent(rows, portLayout(MacModel::macBookPro), charger()));
}

TEST(FlowchartExtentTest, RowFactsSideByPort) {
    // MacBook Pro: the display hub takes the right port, the dock the first left one, the drive
    // the second.
    const HeroRows rows = rowsOf({{3, twoChildDock("d")}, {1, device("x", "Drive")}, {2, displayHub("s")}});
    const PortLayout& layout = portLayout(MacModel::macBookPro);
    // The facts depend on the side map and not on the order of the rows, which are given here as
    // ports 3, 1, 2.
    const FlowchartRowFacts facts = flowchartRowFacts(rows, portSideMap(rows, layout));
    EXPECT_TRUE(facts.dockLeft);
    EXPECT_FALSE(facts.dockRight);
    EXPECT_TRUE(facts.displayHub);
    EXPECT_TRUE(facts.displayChildren);
    // The drive alone makes this true; the dock on the same side is reported by dockLeft.
    EXPECT_TRUE(facts.leftPlain);
    EXPECT_FALSE(facts.rightPlain);
    // Counts top-level rows that are not display hubs, and the plain drive is among them: dock and
    // drive make 2.
    EXPECT_EQ(facts.topLevelNonDisplayHubs, 2);
    EXPECT_EQ(flowchartRowFacts({}, {}), FlowchartRowFacts{});
    EXPECT_EQ(dockSidesPresent(rows, portSideMap(rows, layout)), (DockSides{true, false}));
    // With a layout that has no ports, the dock falls to the right side.
    EXPECT_EQ(dockSidesPresent(rows, portSideMap(rows, PortLayout{})), (DockSides{false, true}));
}

}  // namespace
}  // namespace pelmox
