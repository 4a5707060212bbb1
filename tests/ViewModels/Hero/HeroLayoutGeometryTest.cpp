/*
 * Checks the numbers behind the hero's flowchart: how wide its parts are, how long the cables get,
 * how many rows each side needs and how far the drawing is shifted to sit in the canvas. Scale,
 * cable length and power flags are tested first, then computeFlowchart, which yields the extent
 * and the overflow flag, and then the target shift. The width bucket and the fingerprint built
 * from it come last. Expected values rest on the default HeroConstants, so a changed default shows
 * up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HeroTestRows.h"
#include "Models/Devices/MacModel.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/PortAssignment.h"

namespace pelmox {
namespace {

using namespace heroTest;

const HeroConstants kConstants;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Children get the ids c0, c1 and so on, so they differ within one display. With 0 children the
// row estimate treats the display as a plain device.
DeviceNode displayWith(std::string name, int children) {
    std::vector<DeviceNode> devices;
    for (int i = 0; i < children; ++i) devices.push_back(device("c" + std::to_string(i), "Device"));
    return device("disp", std::move(name), std::move(devices));
}

TEST(HeroLayoutGeometryTest, SizesByCanvasWidth) {
    struct Case {
        double width;
        FlowchartScale scale;
    };
    // t1 runs from 0 at 1032 points to 1 at 822, t2 from 0 at 822 to 1 at 776, and both are
    // clamped outside these ranges. t1 drives the name budget and the gap: 927 is halfway, so 250
    // … 180 gives 215 and 140 … 60 gives 100. t2 drives the adapter, Mac and monitor widths: at
    // 799 the adapter is halfway between 72 and 56, at 64. NaN gets the narrowest scale.
    const Case cases[] = {
        {1200, {0, 0, 72, 210, 180, 250, 140}},
        {1032, {0, 0, 72, 210, 180, 250, 140}},
        {927, {0.5, 0, 72, 210, 180, 215, 100}},
        {822, {1, 0, 72, 210, 180, 180, 60}},
        {799, {1, 0.5, 64, 205, 170, 180, 60}},
        {776, {1, 1, 56, 200, 160, 180, 60}},
        {300, {1, 1, 56, 200, 160, 180, 60}},
        {kNaN, {1, 1, 56, 200, 160, 180, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const FlowchartScale s = flowchartScale(c.width, kConstants);
        EXPECT_NEAR(s.t1, c.scale.t1, 1e-12);
        EXPECT_NEAR(s.t2, c.scale.t2, 1e-12);
        EXPECT_NEAR(s.adW, c.scale.adW, 1e-9);
        EXPECT_NEAR(s.macW, c.scale.macW, 1e-9);
        EXPECT_NEAR(s.monitorW, c.scale.monitorW, 1e-9);
        EXPECT_NEAR(s.nameBudget, c.scale.nameBudget, 1e-9);
        EXPECT_NEAR(s.gap, c.scale.gap, 1e-9);
    }
}

TEST(HeroLayoutGeometryTest, CableLength) {
    const FlowchartRowFacts none;
    FlowchartRowFacts bothDocks;
    bothDocks.dockLeft = bothDocks.dockRight = true;
    FlowchartRowFacts plainBothSides;
    plainBothSides.displayHub = plainBothSides.leftPlain = plainBothSides.rightPlain = true;
    const HeroPowerFlags charger{true, false, false};
    const HeroPowerFlags hubByMagSafe{true, true, false};
    // The display feeds the Mac here, so the adapter and its cable are not drawn: compared with
    // the MagSafe case, F falls by the adapter's 72 (766 to 694) and n from 3 to 2.
    const HeroPowerFlags hubPowersMac{true, true, true};
    struct Case {
        const char* name;
        FlowchartRowFacts facts;
        HeroPowerFlags power;
        double width;
        double cable;
    };
    // The width left after the fixed part F is shared among the n flexible cables, and the result
    // is capped at 120. When F is wider than the canvas, as in 600 - 942, the length stays at 52
    // instead of turning negative.
    const Case cases[] = {
        {"nothing connected: no flexible cable", none, {}, 600, 120},
        {"charger alone: F 306, n 1, min(294, 120)", none, charger, 600, 120},
        {"charger alone, narrow: (400 - 306) / 1", none, charger, 400, 94},
        {"docks on both sides: F 942 exceeds the width", bothDocks, charger, 600, 52},
        {"hub by MagSafe, left and right device: (1000 - 766) / 3", plainBothSides, hubByMagSafe, 1000, 78},
        {"hub powering the Mac: (900 - 694) / 2", plainBothSides, hubPowersMac, 900, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(effectiveCableLength(c.facts, c.width, c.power, kConstants), c.cable);
    }
}

TEST(HeroLayoutGeometryTest, PowerComesThroughADisplayOnlyOverUSBC) {
    struct Case {
        std::optional<ConnectionType> connection;
        bool viaDisplay;
    };
    const Case cases[] = {
        {ConnectionType::thunderbolt5, true}, {ConnectionType::thunderbolt4, true}, {ConnectionType::thunderbolt3, true},
        {ConnectionType::usbCPD, true},       {ConnectionType::usbC, true},         {ConnectionType::magsafe3, false},
        {ConnectionType::unknown, false},     {std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection ? rawValue(*c.connection) : "none");
        // Three conditions must hold together: connected, a display hub, and a USB-C or
        // Thunderbolt connection. The two checks that follow take away one of the first two, and
        // the flag drops for each connection in the table.
        EXPECT_EQ(heroPowerFlags(true, true, c.connection).powerViaDisplay, c.viaDisplay);
        EXPECT_FALSE(heroPowerFlags(false, true, c.connection).powerViaDisplay);
        EXPECT_FALSE(heroPowerFlags(true, false, c.connection).powerViaDisplay);
    }
    EXPECT_TRUE(heroPowerFlags(true, true, ConnectionType::magsafe3).adapter()) << "the charger is drawn, 72 wider";
}

// Where the Mac names the charger's port, power comes through a display only when the display
// is on that port; a charger on a port of its own is drawn where it is (the simulated Mac's
// first start: the charger on port 2, the display on port 3).
TEST(HeroLayoutGeometryTest, AChargerOnAPortOfItsOwnIsDrawnBesideADisplay) {
    const HeroRows rows = rowsOf({{3, device("lg", "LG UltraFine Display", {device("s", "SSD")})}});
    struct Case {
        const char* name;
        std::optional<ConnectionType> connection;
        std::optional<std::int64_t> chargingPort;
        bool viaDisplay;
        bool onUSBC;
    };
    // The display sits on port 3. A charging port of 3 therefore means power through the display,
    // while 2 means a charger drawn by itself, even over USB-C. Without a port number the
    // connection type decides, as in the test above.
    const Case cases[] = {
        {"charger on port 2", ConnectionType::usbCPD, 2, false, true},
        {"power from the display on port 3", ConnectionType::thunderbolt4, 3, true, false},
        {"port not named: the display's cable", ConnectionType::usbCPD, std::nullopt, true, false},
        {"MagSafe", ConnectionType::magsafe3, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeroPowerFlags flags = heroPowerFlags(true, rows, c.connection, c.chargingPort);
        EXPECT_EQ(flags.powerViaDisplay, c.viaDisplay);
        EXPECT_EQ(flags.adapter(), !c.viaDisplay);
        // onUSBC needs both a drawn charger and a USB-C connection, so power through the display
        // and MagSafe both give false.
        EXPECT_EQ(flags.plug().onUSBC, c.onUSBC);
    }
}

// An input is either a rated adapter or measured incoming power; one of the two is enough. A
// missing reading and an empty one both count as no input, and draining hides the charger even
// with 96 W rated.
TEST(HeroLayoutGeometryTest, ConnectedNeedsAnInputAndNoDrain) {
    PowerState rated;
    rated.adapterWatts = 96;
    PowerState measured;
    measured.systemPowerIn_W = 30.5;
    EXPECT_FALSE(adapterShouldBeVisible(std::nullopt, PowerPhase::charging));
    EXPECT_FALSE(adapterShouldBeVisible(PowerState{}, PowerPhase::charging));
    EXPECT_TRUE(adapterShouldBeVisible(rated, PowerPhase::charging));
    EXPECT_TRUE(adapterShouldBeVisible(measured, PowerPhase::onHold));
    EXPECT_FALSE(adapterShouldBeVisible(rated, PowerPhase::draining));
}

TEST(HeroLayoutGeometryTest, RowsPerSideAndHub) {
    const PortLayout& pro = portLayout(MacModel::macBookPro);
    struct Case {
        const char* name;
        HeroRows rows;
        PerSideRows rowsPerSide;
    };
    // Expected values are the left rows, the right rows and, for a display with devices above and
    // below it, a height that grows by 40 per reserved row: 150 for three, 190 for four, plus 188.
    // One device on an unknown display needs no such height. On this model port 1 is on the right,
    // ports 2 and 3 are on the left.
    const Case cases[] = {
        {"nothing", {}, {0, 0}},
        // A display whose devices sit above and below it needs room for their rows.
        {"a known display with one device reserves its 3 ports", rowsOf({{1, displayWith("Studio Display", 1)}}),
         {0, 3, 150 + 188}},
        {"any other display with one device, 1 row", rowsOf({{1, displayWith("LG Monitor", 1)}}), {0, 1}},
        {"any other display with four devices", rowsOf({{1, displayWith("LG Monitor", 4)}}), {0, 4, 190 + 188}},
        {"a display without devices is a device of its port, the right one",
         rowsOf({{1, displayWith("LG Monitor", 0)}}), {0, 1}},
        {"ports right, left, left", rowsOf({{1, device("a", "A")}, {2, device("b", "B")}, {3, device("c", "C")}}),
         {2, 1}},
        {"a dock's devices count on its side",
         rowsOf({{4, device("a", "A")},
                 {5, device("b", "B")},
                 {6, hub("d", "Dock", {device("x", "X"), device("y", "Y")})}}),
         {4, 1}},
        // The drive is drawn on the left (the display hub took the right port): it is counted there.
        {"a device beside a display hub", rowsOf({{1, device("a", "Drive")}, {2, displayWith("Studio Display", 1)}}),
         {1, 3, 150 + 188}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(perSideRowEstimate(c.rows, portSideMap(c.rows, pro)), c.rowsPerSide);
    }
    // With the charger left of the Mac the left devices stand above and below it, not on its line.
    const HeroRows three = rowsOf({{1, device("a", "A")}, {2, device("b", "B")}, {3, device("c", "C")}});
    // Without the flag the same rows give {2, 1}; with it the two left devices reserve four rows.
    EXPECT_EQ(perSideRowEstimate(three, portSideMap(three, pro), true), (PerSideRows{4, 1}));
}

// Studio Display with two devices on a MacBook Pro on battery.
HeroRows displayHubRows() { return rowsOf({{1, displayWith("Studio Display", 2)}}); }

TEST(HeroLayoutGeometryTest, ListModeWhenTheFlowchartIsWiderThanTheCanvas) {
    const PortLayout& pro = portLayout(MacModel::macBookPro);
    const HeroPowerFlags battery{false, true, false};
    struct Case {
        double width;
        double extent;  // Mac + cable and monitor + cable and name budget + 24
        bool overflows;
    };
    // The extent may be smaller than the canvas and still overflow: at 870 the drawing takes 850
    // and is too wide, at 880 it takes 853.33 and fits. So a margin must remain, and 20 points are
    // too few while 26.67 are enough. The name budget shrinks with the canvas: at 900 it is 206,
    // which with a 120 cable gives the 326.
    const Case cases[] = {
        {1100, 210 + 300 + 370 + 24, false},
        {900, 210 + 300 + 326 + 24, false},
        {880, 210 + 300 + 319.3333333333 + 24, false},
        {870, 210 + 300 + 316 + 24, true},
        {700, 200 + 280 + 300 + 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const FlowchartGeometry geometry = computeFlowchart(displayHubRows(), pro, battery, c.width, kConstants);
        EXPECT_NEAR(geometry.extent, c.extent, 1e-6);
        EXPECT_EQ(geometry.overflows, c.overflows);
        EXPECT_EQ(flowchartOverflows(displayHubRows(), pro, battery, c.width, kConstants), c.overflows);
    }
    EXPECT_FALSE(flowchartOverflows({}, pro, battery, 100, kConstants)) << "no rows: never the list";
}

// Centres are weighed by width: 46 × 72 + 307 × 210 = 67782, divided by 72 + 210 = 282.
TEST(HeroLayoutGeometryTest, ShiftCentresTheDrawingWithinTheCanvas) {
    const PortLayout& pro = portLayout(MacModel::macBookPro);
    const HeroPowerFlags charger{true, false, false};
    // The Mac alone at 40 … 250: its centre 145 moves to the canvas's centre.
    EXPECT_DOUBLE_EQ(computeTargetShift({}, pro, {}, 1000, kConstants), 500 - 145);
    // Adapter (centre 46, weight 72) and Mac (202 … 412): centre 67782 / 282.
    EXPECT_NEAR(computeTargetShift({}, pro, charger, 1000, kConstants), 500 - 67782.0 / 282, 1e-9);
    // Wider than the canvas: everything shrinks by 176/332 and the left edge (the adapter at 10)
    // lands 12 points in.
    EXPECT_DOUBLE_EQ(computeTargetShift({}, pro, charger, 200, kConstants), 2);
    // A NaN width is treated like 0. The comparison would also fail if both sides were NaN, so it
    // proves that the shift is a real number.
    EXPECT_DOUBLE_EQ(computeTargetShift({}, pro, charger, kNaN, kConstants),
                     computeTargetShift({}, pro, charger, 0, kConstants));
}

TEST(HeroLayoutGeometryTest, DevicesOnLeftPortsStayOnTheCanvas) {
    // A MacBook Air on battery with one drive: both USB-C ports are on the left. The drive's
    // icon and name reach cable (120) + name budget (180) left of the Mac's edge at 40 + shift.
    const HeroRows rows = rowsOf({{1, device("drive", "Drive")}});
    const double shift = computeTargetShift(rows, portLayout(MacModel::macBookAir), {}, 700, kConstants);
    // 12 + 120 + 180 - 40 = 272: the left margin decides, and the drive's name begins exactly at
    // 12.
    EXPECT_DOUBLE_EQ(shift, 272);
    EXPECT_GE(40 + shift - 120 - 180, 12);
}

TEST(HeroLayoutGeometryTest, WidthBucket) {
    struct Case {
        double width;
        std::int64_t bucket;
    };
    // Buckets cut toward zero in steps of 10: 649.9 gives 640 and -15 gives -10, not -20. 9e18
    // still fits a signed 64-bit integer, 9.3e18 doesn't; converting such a value or a non-finite
    // one would be undefined, so these give 0.
    const Case cases[] = {
        {640, 640}, {649.9, 640}, {650, 650}, {5, 0}, {0, 0}, {-15, -10}, {9e18, 9'000'000'000'000'000'000},
        {kNaN, 0},  {kInf, 0},    {-kInf, 0}, {9.3e18, 0}, {1e300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(widthBucket(c.width), c.bucket);
    }
}

TEST(HeroLayoutGeometryTest, FingerprintEndsWithTheWidthBucket) {
    const std::string fingerprint = layoutFingerprint({true, false, false}, "MacBook Pro||", 1234.5);
    // The key has bars of its own, so stripSize must cut at the last bar and not at the first.
    // 1234.5 falls in bucket 1230.
    EXPECT_EQ(fingerprint, "true|false|false|MacBook Pro|||1230");
    EXPECT_EQ(stripSize(fingerprint), "true|false|false|MacBook Pro||");
    // Without the size the fingerprints of two widths match, which tells a pure resize from a
    // change in devices or power.
    EXPECT_EQ(stripSize(layoutFingerprint({true, false, false}, "MacBook Pro||", 999)), stripSize(fingerprint));
    EXPECT_NE(layoutFingerprint({true, true, true}, "k", 640), layoutFingerprint({true, true, false}, "k", 640))
        << "power through the display moves the adapter out of the drawing";
    EXPECT_EQ(stripSize("no bar"), "no bar");
}

}  // namespace
}  // namespace pelmox
