#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "ViewModels/Hero/FlowchartRows.h"
#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"
#include "ViewModels/Hero/PortAssignment.h"
#include "ViewModels/Hero/PowerPath.h"

namespace pelmox {

// Where one chain leaves the drawn Mac: its cutout's height and side, the x its cable starts
// from, and the side its devices are drawn on (the cutout's, or the right for a display or a
// dock that had to take a left port beside the charger: its cable then runs around the Mac).
struct FlowchartPort {
    double y = 0;
    PortLayout::Side side = PortLayout::Side::right;  // of the cutout
    double x = 0;
    PortLayout::Side drawnSide = PortLayout::Side::right;

    bool wraps() const { return side != drawnSide; }
};

using FlowchartPortMap = std::map<std::int64_t, FlowchartPort>;

// The Mac as the ports see it: its edges and height.
struct MacEdges {
    double left = 0;
    double right = 0;
    double top = 0;
    double height = 0;
    double cy = 0;

    double bottom() const { return top + height; }
};

// The chains' ports for one frame: the charger's port kept for it, then every chain on a cutout
// (assignMacPorts), the side it is drawn on (drawnSideMap).
FlowchartPortMap planFlowchartPorts(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger,
                                    const MacEdges& mac);

// The drawn side of every port of the plan.
PortSideMap drawnSides(const FlowchartPortMap& ports);
// The cutout height of every port of the plan.
PortYMap cutoutHeights(const FlowchartPortMap& ports);

// Once the rows have their heights: on each side, the cutouts that side's chains use are handed
// out again from the top down in the order of the chains' heights (a plain device's row, a
// display or dock at the middle, a chain running around the Mac last), so that no two cables
// beside the Mac cross. A side whose chains share cutouts keeps its assignment.
void matchCutoutsToRows(FlowchartPortMap& ports, const HeroRows& rows, const FlowchartRowLayout& layout,
                        double cy);

// The route of a chain whose port is on the left while its devices are drawn on the right: out
// of the port, down past the Mac's bottom, under it, and up to `to` beyond its right edge.
CableRoute aroundTheMac(CanvasPoint from, CanvasPoint to, const MacEdges& mac);

// The column of the vertical run of each cable from a port to a device row beside the Mac, on
// the side of `start`: nested out from 12 points beyond the Mac's edge, 6 apart, so that cables
// turning towards the same side never share a run or cross (the lower start turns nearest the
// Mac going down, the higher going up). Rows with no vertical run get no column.
RowYMap sideColumns(const HeroRows& rows, const FlowchartPortMap& ports, const FlowchartRowLayout& layout,
                    const MacEdges& mac);

}  // namespace pelmox
