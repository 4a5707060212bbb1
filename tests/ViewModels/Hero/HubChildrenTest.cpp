/*
 * Children of a hub are placed around it and the resulting records are checked, then drawn.
 * Placement first picks a port for each child, by its mapped height or else by its position in the
 * list, and the port's rank decides whether the child goes above, beside or below. The record then
 * holds the icon, cable route, pill and label width, and drawing takes its geometry from that
 * record. The tests use one hub with round numbers, so expected points can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/HubChildren.h"

namespace pelmox {
namespace {

// A monitor-like hub with three ports on its right edge in a 1000 × 500 canvas.
const HubFrame threePortHub{.centerX = 550,
                            .topY = 180,
                            .bottomY = 318,
                            .slotYs = {200, 240, 280},
                            .slotEdgeX = 598,
                            .outerX = 600,
                            .routeDir = 1};

// Pieces are taken as joined end to end: the first gives its start and each gives its end, so four
// pieces make five points. An empty route gives none.
std::vector<CanvasPoint> routePoints(const CableRoute& route) {
    std::vector<CanvasPoint> points;
    for (const auto& piece : route) {
        if (points.empty()) points.push_back(piece.from);
        points.push_back(piece.to);
    }
    return points;
}

void expectNear(CanvasPoint actual, CanvasPoint expected, const std::string& what) {
    // The tolerance is needed because positions come from fractions such as 0.35 and are not exact
    // in binary.
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

void expectRoute(const VChildOverride& child, const std::vector<CanvasPoint>& expected) {
    const auto points = routePoints(child.cableSegs);
    // On a mismatch this leaves only the helper, not the calling test, and keeps the loop from
    // reading past the expected points.
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) expectNear(points[i], expected[i], "point " + std::to_string(i));
    expectNear({child.cableFromX, child.cableFromY}, expected.front(), "cable start");
    expectNear({child.cableToX, child.cableToY}, expected.back(), "cable end");
}

// Holds the map that placement reads and the table it writes, so a test can set up mapped heights
// or earlier records before calling place.
struct Placement {
    RowYMap rowToPort;
    ChildOverrides overrides;

    void place(const std::vector<std::size_t>& rows, const HubFrame& hub, CanvasSize canvas = {1000, 500}) {
        placeChildrenAroundHub(rows, hub, {.canvas = canvas, .childSpacing = 100, .rowToPort = rowToPort}, overrides);
    }
    const VChildOverride& at(std::size_t row) const {
        const VChildOverride* child = overrides.find(row);
        EXPECT_NE(child, nullptr) << row;
        return *child;
    }
};

TEST(HubChildrenTest, TopPortGoesAboveMiddleBesideBottomBelow) {
    Placement placement;
    placement.rowToPort.set(4, 200);
    placement.rowToPort.set(5, 240);
    placement.rowToPort.set(6, 280);
    placement.place({4, 5, 6}, threePortHub);

    const VChildOverride& above = placement.at(4);
    EXPECT_EQ(above.zone, ChildZone::above);
    expectNear({above.iconX, above.iconY}, {550, 102}, "above icon");
    // The lane runs 16 out from the slot edge (598 + 16 = 614) and crosses 14 above the icon's
    // centre (102 - 14 = 88). It then comes down to 112, 10 short of that centre on the hub's
    // side.
    expectRoute(above, {{598, 200}, {614, 200}, {614, 88}, {550, 88}, {550, 112}});
    // The pill sits a fifth of the way along the crossing run: 614 - 0.2 × 64 = 601.2.
    expectNear({above.pillX, above.pillY}, {601.2, 88}, "above pill");

    const VChildOverride& side = placement.at(5);
    EXPECT_EQ(side.zone, ChildZone::side);
    // The side distance is 0.35 of the room left up to 24 from the canvas edge: (1000 - 24 - 600)
    // × 0.35 = 131.6, added to the hub's outer edge at 600.
    expectNear({side.iconX, side.iconY}, {731.6, 240}, "side icon");
    expectRoute(side, {{598, 240}, {721.6, 240}});
    // Halfway along the straight cable: (598 + 721.6) / 2.
    expectNear({side.pillX, side.pillY}, {659.8, 240}, "side pill");

    const VChildOverride& below = placement.at(6);
    EXPECT_EQ(below.zone, ChildZone::below);
    expectNear({below.iconX, below.iconY}, {550, 389.1}, "below icon");
    // The third child's lane is 16 + 2 × 6 = 28 out, at 626. The crossing lies 0.55 of the way
    // from the hub's bottom to the icon: 318 + 0.55 × 71.1 = 357.105.
    expectRoute(below, {{598, 280}, {626, 280}, {626, 357.105}, {550, 357.105}, {550, 379.1}});
    expectNear({below.pillX, below.pillY}, {610.8, 357.105}, "below pill");
    for (const std::size_t row : {4, 5, 6}) EXPECT_DOUBLE_EQ(placement.at(row).labelMaxW, 160);
}

TEST(HubChildrenTest, UnmappedChildrenTakePortsInOrderAndShareTheLast) {
    Placement placement;
    // With an empty map the list position picks the port, and position 3 is past the last port, so
    // rows 3 and 4 both end up at the bottom one.
    placement.place({1, 2, 3, 4}, threePortHub);
    EXPECT_EQ(placement.at(1).zone, ChildZone::above);
    EXPECT_EQ(placement.at(2).zone, ChildZone::side);
    const VChildOverride& first = placement.at(3);
    const VChildOverride& second = placement.at(4);
    EXPECT_EQ(first.zone, ChildZone::below);
    EXPECT_EQ(second.zone, ChildZone::below);
    // Two icons 100 apart are centred on the hub at 550, and each label gets the spacing less 8,
    // so neighbouring names cannot touch.
    EXPECT_DOUBLE_EQ(first.iconX, 500);
    EXPECT_DOUBLE_EQ(second.iconX, 600);
    EXPECT_DOUBLE_EQ(first.labelMaxW, 92);
    EXPECT_DOUBLE_EQ(second.labelMaxW, 92);
    EXPECT_DOUBLE_EQ(first.cableSegs[1].from.x, 626) << "lanes step 6 per position";
    EXPECT_DOUBLE_EQ(second.cableSegs[1].from.x, 632);
    EXPECT_DOUBLE_EQ(placement.at(1).labelMaxW, 160) << "alone in its row";
}

TEST(HubChildrenTest, PortRulesAndFewPorts) {
    RowYMap map;
    map.set(0, 240.3);  // within 0.5 of the middle port
    map.set(1, 240.4);  // within 0.5 of two ports: the first wins
    map.set(2, 300);    // no port there: the fallback
    const std::vector<double> twoClose{240, 240.8};
    EXPECT_EQ(slotIdxFor(0, 0, threePortHub.slotYs, map), 1u);
    EXPECT_EQ(slotIdxFor(1, 2, twoClose, map), 0u);
    EXPECT_EQ(slotIdxFor(2, 1, threePortHub.slotYs, map), 1u);
    // The fallback position is held to the last port, so 7 becomes 2.
    EXPECT_EQ(slotIdxFor(2, 7, threePortHub.slotYs, map), 2u);
    EXPECT_EQ(slotIdxFor(0, 3, {}, map), 0u);
    EXPECT_EQ(zoneFor(0, 1), ChildZone::side);
    EXPECT_EQ(zoneFor(0, 0), ChildZone::side);
    // With two ports there is no middle one: the first goes above and the last below. One port or
    // none leaves just the side.
    EXPECT_EQ(zoneFor(0, 2), ChildZone::above);
    EXPECT_EQ(zoneFor(1, 2), ChildZone::below);

    for (const std::vector<double>& ports : {std::vector<double>{240}, std::vector<double>{}}) {
        // Only the port list changes. The hub's top and bottom stay, which gives the middle height
        // (180 + 318) / 2 = 249 when there are no ports.
        HubFrame hub = threePortHub;
        hub.slotYs = ports;
        Placement placement;
        placement.place({7, 8}, hub);
        for (const std::size_t row : {7, 8}) {
            EXPECT_EQ(placement.at(row).zone, ChildZone::side);
            // Without ports the cable leaves at the hub's middle height.
            const double y = ports.empty() ? 249 : 240;
            expectNear({placement.at(row).iconX, placement.at(row).iconY}, {731.6, y}, "same place for both");
            EXPECT_DOUBLE_EQ(placement.at(row).cableFromY, y);
        }
    }
}

TEST(HubChildrenTest, CanvasEdgesBoundTheRowsButNotTheHubDistance) {
    HubFrame high = threePortHub;
    high.topY = 30;
    high.bottomY = 168;
    high.slotYs = {50, 90, 130};
    Placement top;
    top.place({0, 1, 2}, high);
    // The canvas bound wins over clearance from the hub: the icon is held at 34 although the hub's
    // top is at 30.
    EXPECT_DOUBLE_EQ(top.at(0).iconY, 34);
    EXPECT_DOUBLE_EQ(top.at(0).pillY, 20) << "the lane above";

    HubFrame nearEdge = threePortHub;
    nearEdge.outerX = 950;
    nearEdge.slotEdgeX = 948;
    Placement right;
    right.place({0, 1, 2}, nearEdge);
    // The usual share would be (976 - 950) × 0.35 = 9.1, too little to clear the hub, so the
    // minimum of 30 applies.
    EXPECT_DOUBLE_EQ(right.at(1).iconX, 980) << "30 beyond the hub, past the 104-point margin";

    HubFrame leftDock{.centerX = 300,
                      .topY = 180,
                      .bottomY = 318,
                      .slotYs = {200, 240, 280},
                      .slotEdgeX = 281,
                      .outerX = 279,
                      .routeDir = -1};
    Placement left;
    left.place({0, 1, 2}, leftDock);
    expectRoute(left.at(1), {{281, 240}, {199.75, 240}});  // side distance 255 × 0.35 = 89.25
    EXPECT_DOUBLE_EQ(left.at(1).iconX, 189.75);
    // With routeDir -1 the same 16 is taken away: 281 - 16 = 265.
    EXPECT_DOUBLE_EQ(left.at(0).cableSegs[0].to.x, 265) << "lanes run out to the left";

    Placement none;
    VChildOverride earlier;
    earlier.iconX = 1;
    none.overrides.set(3, earlier);
    none.place({}, threePortHub);
    EXPECT_DOUBLE_EQ(none.at(3).iconX, 1) << "no children: the table is untouched";
}

TEST(HubChildrenTest, DrawsAChildFromItsRecord) {
    Placement placement;
    placement.place({0, 1, 2}, threePortHub);
    DeviceNode held;
    held.name = std::string(40, 'K');
    held.batteryLevel = 100;
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawHubChild(frame, placement.at(0), held,
                 {.symbol = "keyboard",
                  .name = held.name,
                  .cableColor = HeroPalette::cableColor(),
                  .cable = {.animated = true, .dotColor = ThemeColors::beige()}});
    const auto& jobs = fixture.pulses.pending();
    ASSERT_EQ(jobs.size(), 1u);
    // The pulse must follow the very points of the drawn cable, or its dots would leave the line.
    EXPECT_EQ(routePoints(jobs[0].segments), routePoints(placement.at(0).cableSegs));
    const auto texts = fixture.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Hold");
    // At 7 points a character, 21 letters and the ellipsis take 154. One more letter would make
    // 161.
    EXPECT_EQ(texts[1], std::string(21, 'K') + "\u2026") << "cut to its 160-point label width with an ellipsis";
    const auto symbols = fixture.canvas.all<RecordingCanvas::Symbol>();
    ASSERT_EQ(symbols.size(), 1u);
    // The 15-point symbol is centred on the icon position 550, 102.
    EXPECT_EQ(symbols[0].rect, (CanvasRect{542.5, 94.5, 15, 15}));

    DeviceNode display;
    display.name = "Studio Display";
    HeroDrawingFixture plain;
    auto plainFrame = plain.frame();
    drawHubChild(plainFrame, placement.at(1), display,
                 {.symbol = "display", .name = display.name, .cableColor = HeroPalette::cableColor()});
    EXPECT_EQ(plain.texts(), (std::vector<std::string>{"Studio Display"})) << "no pill below 100 %";
    EXPECT_EQ(plain.canvas.all<RecordingCanvas::Symbol>()[0].color, ThemeColors::blue());
    EXPECT_TRUE(plain.pulses.pending().empty());
}

}  // namespace
}  // namespace pelmox
