/*
 * Places a hub's direct children around it and draws them from those placements. Each child is
 * first matched to a port of the hub, the port's position picks the zone, and the zone picks the
 * row or side position computed once from the room around the hub. The resulting records go into a
 * table keyed by row index, and drawing later takes its cable route, pill, icon and label
 * positions from such a record. The colour rules test for a held device before a network device,
 * so dot and cable agree.
 */
#include "ViewModels/Hero/HubChildren.h"

#include <algorithm>
#include <cmath>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroDeviceRules.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

constexpr double childCanvasMargin = 24;     // kept free at the canvas's edges when sizing the rooms
constexpr double childSideEdgeMargin = 104;  // from the canvas's edge to a side child's icon
constexpr double childSideMinDistance = 30;  // from the hub's edge to a side child's icon, always
constexpr double childLaneStart = 14;
constexpr double childLaneStep = 6;
constexpr double childIconGap = 10;  // between a cable's end and the icon's centre
constexpr double childWideLabel = 160;
constexpr double childSamePort = 0.5;
constexpr std::size_t childLabelChars = 32;
constexpr double childLabelDrop = 14;  // from the icon's centre to its label's, × the text scale

// The bands around one hub, computed once per hub.
struct childBands {
    double aboveRowY = 0;
    double aboveLaneY = 0;
    double belowRowY = 0;
    double belowLaneY = 0;
    double sideX = 0;
};

childBands childBandsFor(const HubFrame& hub, CanvasSize canvas) {
    const bool right = hub.routeDir > 0;
    const double roomAbove = std::max(0.0, hub.topY - childCanvasMargin);
    const double roomBelow = std::max(0.0, canvas.height - hub.bottomY - childCanvasMargin);
    const double roomSide =
        std::max(0.0, right ? canvas.width - hub.outerX - childCanvasMargin : hub.outerX - childCanvasMargin);
    double aboveH = std::clamp(roomAbove * 0.5, 42.0, 160.0);
    // The cap keeps the row off the canvas's top and the floor of 34 is applied last, so it wins
    // when both can't hold. With the hub's top at 80 the room is 56, half of it is raised to 42,
    // and the cap of 56 - 18 brings it to 38: the row sits at y 42.
    aboveH = std::max(std::min(aboveH, roomAbove - 18), 34.0);
    const double aboveLane = std::max(22.0, aboveH * 0.55);
    const double belowH = std::clamp(roomBelow * 0.45, 60.0, 160.0);
    const double belowLane = std::max(20.0, belowH * 0.55);
    const double sideDistance = std::clamp(roomSide * 0.35, 52.0, 220.0);

    childBands bands;
    bands.aboveRowY = std::max(34.0, hub.topY - aboveH);
    bands.aboveLaneY = std::max(20.0, std::min(hub.topY - aboveLane, bands.aboveRowY - 14));
    bands.belowRowY = hub.bottomY + belowH;
    bands.belowLaneY = hub.bottomY + belowLane;
    const double s = hub.outerX + hub.routeDir * sideDistance;
    // The distance from the hub is applied last and so beats the margin at the canvas's edge. On a
    // canvas 800 wide with the hub's edge at 700, the wanted x of 752 is pulled back to 696 and
    // then pushed out to 730.
    bands.sideX = right ? std::max(std::min(s, canvas.width - childSideEdgeMargin), hub.outerX + childSideMinDistance)
                        : std::min(std::max(s, childSideEdgeMargin), hub.outerX - childSideMinDistance);
    return bands;
}

double childRowLabelWidth(std::size_t count, double spacing) {
    // Labels are centred under icons `spacing` apart, so taking 8 off leaves that gap between
    // neighbours: a spacing of 100 gives 92. A lone child has no neighbour and gets the wide
    // label.
    return count <= 1 ? childWideLabel : spacing - 8;
}

// The k-th of `count` children in a row centred on the hub; the cable leaves the port along its
// lane, crosses at `laneY` and meets the icon `childIconGap` short of it, from above or below.
void childPlaceInRow(VChildOverride& child, const HubFrame& hub, double spacing, std::size_t count, std::size_t k,
                     std::size_t position, double rowY, double laneY, double labelWidth) {
    // The caller must have set the zone and the cable's start before this call, as both are read
    // here.
    const CanvasPoint port{child.cableFromX, child.cableFromY};
    // Three children 100 apart around a hub centred at 300 land at 200, 300 and 400.
    const double iconX =
        hub.centerX - spacing * (static_cast<double>(count) - 1) / 2 + spacing * static_cast<double>(k);
    // `position` counts all the hub's children, not just this row's, so cables bound for different
    // rows still get separate lanes: the third child's runs 14 + 2 × 6 = 26 beyond the hub's edge.
    const double laneX = hub.outerX + hub.routeDir * (childLaneStart + childLaneStep * static_cast<double>(position));
    const double endY = child.zone == ChildZone::above ? rowY + childIconGap : rowY - childIconGap;
    child.iconX = iconX;
    child.iconY = rowY;
    child.cableToX = iconX;
    child.cableToY = endY;
    child.cableSegs = {{port, {laneX, port.y}},
                       {{laneX, port.y}, {laneX, laneY}},
                       {{laneX, laneY}, {iconX, laneY}},
                       {{iconX, laneY}, {iconX, endY}}};
    // Four fifths of the way from the icon back to the lane, on the crossing piece of the cable:
    // with the icon at 200 and the lane at 400 the pill is centred at 360.
    child.pillX = iconX + 0.8 * (laneX - iconX);
    child.pillY = laneY;
    child.labelMaxW = labelWidth;
}

}  // namespace

std::size_t slotIdxFor(std::size_t row, std::size_t fallback, const std::vector<double>& slotYs,
                       const RowYMap& rowToPort) {
    if (slotYs.empty()) return 0;
    if (const double* y = rowToPort.find(row)) {
        for (std::size_t j = 0; j < slotYs.size(); ++j) {
            // The heights are doubles, so they are compared with a tolerance: 120.3 matches a port
            // at 120. A row with no height, or one that matches no port, falls through to the
            // fallback.
            if (std::abs(slotYs[j] - *y) < childSamePort) return j;
        }
    }
    return std::min(fallback, slotYs.size() - 1);
}

ChildZone zoneFor(std::size_t slotIdx, std::size_t slotCount) {
    // A lone port would be first and last at once, so this test has to come first. With exactly
    // two ports no child goes to the side.
    if (slotCount < 2) return ChildZone::side;
    if (slotIdx == 0) return ChildZone::above;
    return slotIdx == slotCount - 1 ? ChildZone::below : ChildZone::side;
}

void placeChildrenAroundHub(const std::vector<std::size_t>& childIdxs, const HubFrame& hub, const HubChildRoom& room,
                            ChildOverrides& overrides) {
    if (childIdxs.empty()) return;
    const childBands bands = childBandsFor(hub, room.canvas);
    // The first pass settles every child's port and counts both rows, because a row can't be
    // centred until its size is known. With four children, three ports and no recorded heights,
    // the ports are 0, 1, 2 and 2: one child above, one beside and two sharing the row below.
    std::vector<std::size_t> ports(childIdxs.size());
    std::size_t aboveCount = 0, belowCount = 0;
    for (std::size_t i = 0; i < childIdxs.size(); ++i) {
        ports[i] = slotIdxFor(childIdxs[i], i, hub.slotYs, room.rowToPort);
        const ChildZone zone = zoneFor(ports[i], hub.slotYs.size());
        aboveCount += zone == ChildZone::above;
        belowCount += zone == ChildZone::below;
    }
    const double spacing = room.childSpacing;
    std::size_t aboveK = 0, belowK = 0;
    for (std::size_t i = 0; i < childIdxs.size(); ++i) {
        VChildOverride child;
        child.zone = zoneFor(ports[i], hub.slotYs.size());
        child.cableFromX = hub.slotEdgeX;
        // A hub without ports yields index 0, which is out of range here, so the cable starts at
        // the middle of the hub's height instead.
        child.cableFromY = ports[i] < hub.slotYs.size() ? hub.slotYs[ports[i]] : (hub.topY + hub.bottomY) / 2;
        switch (child.zone) {
            case ChildZone::above:
                childPlaceInRow(child, hub, spacing, aboveCount, aboveK++, i, bands.aboveRowY, bands.aboveLaneY,
                                childRowLabelWidth(aboveCount, spacing));
                break;
            case ChildZone::below:
                childPlaceInRow(child, hub, spacing, belowCount, belowK++, i, bands.belowRowY, bands.belowLaneY,
                                childRowLabelWidth(belowCount, spacing));
                break;
            case ChildZone::side: {
                child.iconX = bands.sideX;
                // Icon and port share one height, so a single straight piece is the whole cable,
                // ending 10 short of the icon's centre on the hub's side.
                child.iconY = child.cableFromY;
                child.cableToX = bands.sideX - hub.routeDir * childIconGap;
                child.cableToY = child.cableFromY;
                child.cableSegs = {{{child.cableFromX, child.cableFromY}, {child.cableToX, child.cableToY}}};
                child.pillX = (child.cableFromX + child.cableToX) / 2;
                child.pillY = child.cableFromY;
                child.labelMaxW = childWideLabel;
                break;
            }
        }
        overrides.set(childIdxs[i], std::move(child));
    }
}

const Color& deviceIconColor(const DeviceNode& node) {
    static const Color plain = HeroPalette::byAppearance("hero.device.icon", {0, 0, 0, 0.7}, {1, 1, 1, 0.85});
    // The display test comes first, so a display that also counts as a hub is blue.
    if (node.isDisplay()) return ThemeColors::blue();
    if (node.isHub()) return HeroPalette::textTertiary();
    return plain;
}

bool isHeldDevice(const DeviceNode& node) {
    // A device without a battery level is not held; the first test also guards the dereference.
    return node.batteryLevel && *node.batteryLevel >= 100;
}

const Color& deviceDotColor(const DeviceNode& node) {
    static const Color network = HeroPalette::stroke(1, 1);
    if (isHeldDevice(node)) return ThemeColors::beige();
    return isNetworkDevice(node) ? network : DashboardColors::electricBlue();
}

Color deviceCableColor(const DeviceNode& node) {
    if (isHeldDevice(node)) return HeroPalette::faded(ThemeColors::beige(), 0.7, 0.55);
    return isNetworkDevice(node) ? HeroPalette::networkCableColor() : HeroPalette::cableColor();
}

void drawHubChild(HeroFrame& frame, const VChildOverride& placement, const DeviceNode& node, HubChildLook look) {
    // `look` is the function's own copy, so setting the route here leaves the caller's options
    // alone. The cable is drawn first, so the pill and the icon come on top of it.
    look.cable.customSegs = placement.cableSegs;
    cable(frame, {placement.cableFromX, placement.cableFromY}, {placement.cableToX, placement.cableToY},
          look.cableColor, look.cable);
    using Kind = HeroSceneRecord::Kind;
    if (isHeldDevice(node)) {
        // The drawing call is an argument of the note, so the pill is drawn even when there is no
        // record; the icon and the label work the same way.
        noteBox(frame.record, Kind::pill, node.id,
                frame.text.drawDevicePill("Hold", placement.pillX, placement.pillY, false, true, true));
    }
    noteBox(frame.record, Kind::icon, node.id,
            frame.text.drawIcon(look.symbol, {placement.iconX, placement.iconY}, 15, deviceIconColor(node)));
    const Color& labelColor = node.isHub() ? HeroPalette::textSecondary() : HeroPalette::textPrimary();
    // At a text scale of 1.5 the label's centre is 14 × 1.5 + 1 = 22 below the icon's.
    noteBox(frame.record, Kind::label, node.id,
            frame.text.txt(truncate(look.name, childLabelChars), 11, FontWeight::regular, labelColor,
                           {placement.iconX, placement.iconY + childLabelDrop * frame.text.textScale() + 1},
                           TextAnchor::center, placement.labelMaxW, 14 * frame.text.textScale()));
}

}  // namespace pelmox
