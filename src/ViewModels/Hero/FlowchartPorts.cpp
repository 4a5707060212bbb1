/*
 * Works out where the chains' cables leave the Mac and how they bend beside it. planFlowchartPorts
 * gives each assigned port a cutout and a drawn side, and drawnSides and cutoutHeights hand out
 * parts of that plan in the form the row layout takes. Once rows have heights, matchCutoutsToRows
 * rewrites the cutout heights in the same map, and sideColumns reads both to space the vertical
 * runs. The order matters: columns worked out before the cutouts change hands would belong to the
 * old heights.
 */
#include "ViewModels/Hero/FlowchartPorts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pelmox {
namespace {

using Side = PortLayout::Side;

constexpr double columnStart = 12;  // from the Mac's edge to the nearest vertical run
constexpr double columnStep = 6;
constexpr double aroundInset = 6;   // the run around the Mac: its columns beside the edges
constexpr double aroundBelow = 12;  // and its run below the body
constexpr double sameHeight = 0.5;

// Where a chain stands for the order of the cutouts: its first plain row, else the middle;
// a chain running around the Mac after every other.
double chainHeight(std::int64_t port, const FlowchartPort& place, const HeroRows& rows,
                   const FlowchartRowLayout& layout, double cy) {
    if (place.wraps()) return std::numeric_limits<double>::max();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].depth != 0 || rows[index].portId != port) continue;
        if (rows[index].isDisplayHub() || isDock(rows, index)) return cy;
        // A row without a height does not end the search: a later top-level row on the same port
        // may still give one, and failing that the chain counts as on the middle.
        if (const double* y = layout.rowY.find(index)) return *y;
    }
    return cy;
}

}  // namespace

FlowchartPortMap planFlowchartPorts(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger,
                                    const MacEdges& mac) {
    FlowchartPortMap ports;
    const PortSideMap drawn = drawnSideMap(rows, layout, charger);
    for (const PortAssignment& port : assignMacPorts(rows, layout, charger, mac.top, mac.height, mac.cy)) {
        const auto side = drawn.find(port.portId);
        // The cable starts 2 points inside the edge on the cutout's side, even when the devices
        // are drawn on the other.
        const double x = port.cutout.side == Side::left ? mac.left + 2 : mac.right - 2;
        ports[port.portId] = {port.cutout.y, port.cutout.side, x,
                              side == drawn.end() ? port.cutout.side : side->second};
    }
    return ports;
}

PortSideMap drawnSides(const FlowchartPortMap& ports) {
    PortSideMap sides;
    for (const auto& [id, port] : ports) sides[id] = port.drawnSide;
    return sides;
}

PortYMap cutoutHeights(const FlowchartPortMap& ports) {
    PortYMap heights;
    for (const auto& [id, port] : ports) heights[id] = port.y;
    return heights;
}

void matchCutoutsToRows(FlowchartPortMap& ports, const HeroRows& rows, const FlowchartRowLayout& layout,
                        double cy) {
    for (const Side side : {Side::left, Side::right}) {
        struct Chain {
            std::int64_t port;
            double height;
        };
        std::vector<Chain> chains;
        std::vector<double> cutouts;
        for (const auto& [id, place] : ports) {
            if (place.side != side) continue;
            chains.push_back({id, chainHeight(id, place, rows, layout, cy)});
            cutouts.push_back(place.y);
        }
        std::sort(cutouts.begin(), cutouts.end());
        // Sorted, cutouts less than half a point apart are neighbours, so one pass finds a shared
        // one.
        if (std::adjacent_find(cutouts.begin(), cutouts.end(),
                               [](double a, double b) { return std::abs(a - b) < sameHeight; }) != cutouts.end()) {
            continue;
        }
        std::stable_sort(chains.begin(), chains.end(),
                         [](const Chain& a, const Chain& b) { return a.height < b.height; });
        // Both lists have one entry per chain, so the k-th chain from the top takes the k-th
        // cutout: with chains at 200 and 100 and cutouts at 90 and 120, the second chain gets 90
        // and the first 120.
        for (std::size_t k = 0; k < chains.size(); ++k) ports[chains[k].port].y = cutouts[k];
    }
}

CableRoute aroundTheMac(CanvasPoint from, CanvasPoint to, const MacEdges& mac) {
    const double outLeft = mac.left - aroundInset, outRight = mac.right + aroundInset + 4;
    const double below = mac.bottom() + aroundBelow;
    // Six corners make five straight segments. For a Mac from x 100 to 270 with its bottom at 200,
    // the cable goes out to x 94, down to y 212, across to x 280, then to the height of the end
    // point.
    const std::vector<CanvasPoint> corners{from,           {outLeft, from.y}, {outLeft, below}, {outRight, below},
                                           {outRight, to.y}, to};
    CableRoute route;
    for (std::size_t k = 1; k < corners.size(); ++k) route.push_back({corners[k - 1], corners[k]});
    return route;
}

RowYMap sideColumns(const HeroRows& rows, const FlowchartPortMap& ports, const FlowchartRowLayout& layout,
                    const MacEdges& mac) {
    struct Run {
        std::size_t row;
        double start;
        bool down;
    };
    RowYMap columns;
    for (const Side side : {Side::left, Side::right}) {
        std::vector<Run> runs;
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const HeroRow& row = rows[index];
            if (!row.isPlainTopLevel()) continue;
            const auto port = ports.find(row.portId);
            const double* y = layout.rowY.find(index);
            if (port == ports.end() || !y || port->second.side != side || port->second.wraps()) continue;
            // Port and row level within half a point: the cable is straight and needs no column.
            if (std::abs(*y - port->second.y) < sameHeight) continue;
            runs.push_back({index, port->second.y, *y > port->second.y});
        }
        // Going down the lower start turns first, going up the higher one.
        std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
            if (a.down != b.down) return a.down;
            return a.down ? a.start > b.start : a.start < b.start;
        });
        // Each direction counts its own columns, so the first run down and the first run up both
        // stand 12 points out. Two runs going down from 100 and 120 get 18 and 12: the upper cable
        // passes outside the lower one.
        std::size_t down = 0, up = 0;
        for (const Run& run : runs) {
            const double step = columnStart + columnStep * static_cast<double>(run.down ? down++ : up++);
            columns.set(run.row, side == Side::left ? mac.left - step : mac.right + step);
        }
    }
    return columns;
}

}  // namespace pelmox
