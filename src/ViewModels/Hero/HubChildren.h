#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Models/Devices/DeviceTopology.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/PowerPath.h"

namespace pelmox {

// Where a hub's child sits: in a row above the hub (its top port), beside it at its port's
// height, or in a row below it (its bottom port).
enum class ChildZone { above, side, below };

// The placement of one child of a hub, which the flowchart draws instead of its default layout.
struct VChildOverride {
    double iconX = 0;
    double iconY = 0;
    ChildZone zone = ChildZone::side;
    double cableFromX = 0;  // the hub's port
    double cableFromY = 0;
    double cableToX = 0;  // the cable's end at the child
    double cableToY = 0;
    CableRoute cableSegs = {};  // from the hub to the child
    double pillX = 0;
    double pillY = 0;
    double labelMaxW = 0;
};

using ChildOverrides = RowTable<VChildOverride>;

// One hub as placeChildrenAroundHub sees it.
struct HubFrame {
    double centerX = 0;
    double topY = 0;
    double bottomY = 0;
    std::vector<double> slotYs = {};  // its ports, top to bottom
    double slotEdgeX = 0;             // where the cables leave the ports
    double outerX = 0;                // its edge on the side of its ports
    double routeDir = 1;              // +1: ports face right; anything not above 0: left
};

// What every hub of one flowchart frame shares: the canvas, the spacing of children in the
// rows above and below a hub, and the y of the hub port the flowchart gave each row.
struct HubChildRoom {
    CanvasSize canvas;
    double childSpacing = 100;
    const RowYMap& rowToPort;
};

// Spreads a hub's direct children (row indices, in row order) around it: the child on the top
// port goes to a row above, the one on the bottom port to a row below (each row centred on the
// hub, cables running out along lanes 14 points beyond the hub's edge, 6 further out per
// child), the others beside the hub at their port's height. Writes one record per child into
// `overrides`, replacing an earlier one; no children: nothing.
void placeChildrenAroundHub(const std::vector<std::size_t>& childIdxs, const HubFrame& hub, const HubChildRoom& room,
                            ChildOverrides& overrides);

// The index in `slotYs` of the child's port: the first port within 0.5 of the y the flowchart
// gave its row, else min(`fallback`, last port), 0 for a hub without ports.
std::size_t slotIdxFor(std::size_t row, std::size_t fallback, const std::vector<double>& slotYs,
                       const RowYMap& rowToPort);
// Side with fewer than two ports; else the first port is above, the last below.
ChildZone zoneFor(std::size_t slotIdx, std::size_t slotCount);

// A device's symbol colour in the flowchart: blue for a display, the tertiary text colour for a
// hub, otherwise white at 0.85 (dark) or black at 0.7 (light).
const Color& deviceIconColor(const DeviceNode& node);
// The dot where a device's cable meets its port: beige for a device at a battery level of 100 or
// more, white (dark) or black (light) for a network device, else electric blue.
const Color& deviceDotColor(const DeviceNode& node);
// A device's cable: beige at 0.55 (dark) or 0.7 (light) at a battery level of 100 or more, the
// network cable colour for a network device, else the plain cable colour.
Color deviceCableColor(const DeviceNode& node);
// The device reports a battery level of 100 or more: it is drawn as held.
bool isHeldDevice(const DeviceNode& node);

// What the flowchart decided about a child besides its place.
struct HubChildLook {
    std::string_view symbol;  // the device's symbol
    std::string_view name;    // the abbreviated name; cut to 32 characters here
    Color cableColor;
    CableOptions cable = {};  // animation and pulse colour; the route is the record's
};

// One child drawn from its record: the cable along the record's pieces, a "Hold" pill on it for
// a device at a battery level of 100 or more, its symbol at 15 points and its name in 11
// points centred 14 × the text scale (and 1) below the symbol, clear of it at any text scale,
// within the record's label width.
void drawHubChild(HeroFrame& frame, const VChildOverride& placement, const DeviceNode& node, HubChildLook look);

}  // namespace pelmox
