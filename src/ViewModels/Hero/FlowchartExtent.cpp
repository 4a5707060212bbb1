/*
 * Estimates the flowchart's width in two steps: the rows are reduced to a few flags, then the
 * flags and the given sizes are added up side by side. How many devices hang on a side does not
 * matter to the width, just which kinds are there.
 */
#include "ViewModels/Hero/FlowchartExtent.h"

#include <algorithm>

#include "ViewModels/Hero/PortAssignment.h"

namespace pelmox {
namespace {

constexpr double kExtentDockWidth = 38;
constexpr double kExtentVerticalDockChildren = 100;  // beyond a dock when display children stack
constexpr double kExtentMargin = 24;

}  // namespace

FlowchartRowFacts flowchartRowFacts(const HeroRows& rows, const PortSideMap& portSides) {
    FlowchartRowFacts facts;
    const DockSides docks = dockSidesPresent(rows, portSides);
    facts.dockLeft = docks.left;
    facts.dockRight = docks.right;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const HeroRow& row = rows[index];
        facts.displayHub = facts.displayHub || row.isDisplayHub();
        facts.displayChildren = facts.displayChildren || (row.depth >= 1 && row.parentDisp);
        if (row.depth == 0 && !row.isDisplayHub()) ++facts.topLevelNonDisplayHubs;
        // A hub with a single device is drawn as a device, its child hanging under it: it needs
        // a device's cable and name beside the Mac as much as a plain one does.
        if (row.depth != 0 || row.isDisplayHub() || isDock(rows, index)) continue;
        (portIsLeft(row.portId, portSides) ? facts.leftPlain : facts.rightPlain) = true;
    }
    return facts;
}

// Flags are set and never cleared, so several docks on one side count as one and row order has no
// effect.
DockSides dockSidesPresent(const HeroRows& rows, const PortSideMap& portSides) {
    DockSides sides;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!isDock(rows, i)) continue;
        (portIsLeft(rows[i].portId, portSides) ? sides.left : sides.right) = true;
    }
    return sides;
}

double measureHorizontalExtent(const FlowchartRowFacts& facts, const ExtentArgs& args) {
    const double cableAndName = args.cableLength + args.nameBudget;
    // With a cable of 60 and names of 100, a dock needs 60 + 38 + 160 = 258 points, or 60 + 38 +
    // 100 = 198 when display children stack.
    const double dock = args.cableLength + kExtentDockWidth +
                        (args.verticalDisplayChildren ? kExtentVerticalDockChildren : cableAndName);
    double left = 0;
    // Adapter and left-hand devices share the same strip, so the wider one counts and they are not
    // added together. An adapter is left out when power comes through a display.
    if (args.connected && !args.powerViaDisplay) left = std::max(left, args.cableLength + args.adW);
    if (facts.dockLeft) {
        left = std::max(left, dock);
    } else if (facts.leftPlain) {
        left = std::max(left, cableAndName);
    }

    double right = 0;
    // Unlike on the left, a dock here stands beyond the display and adds its width. Plain devices
    // on the right add nothing once a display hub or a dock is present.
    if (facts.displayHub) {
        right = args.cableLength + args.monitorW;
        if (facts.displayChildren && !args.verticalDisplayChildren) right += cableAndName;
        if (facts.dockRight) right += dock;
    } else if (facts.dockRight) {
        right = std::max(0.0, dock);
    } else if (facts.rightPlain) {
        right = std::max(0.0, cableAndName);
    }
    // With those sizes, a Mac of 300 and plain devices on both sides, the total is 160 + 300 + 160
    // + 24 = 644.
    return left + args.macW + right + kExtentMargin;
}

// Walks the rows anew on each call; to try several sizes on the same rows, gather the facts once
// and use the other overload.
double measureHorizontalExtent(const HeroRows& rows, const PortLayout& layout, const ExtentArgs& args) {
    return measureHorizontalExtent(flowchartRowFacts(rows, portSideMap(rows, layout)), args);
}

}  // namespace pelmox
