#pragma once

#include "Models/Devices/PortLayout.h"
#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// What the hero's flowchart sizing needs to know of the rows, gathered in one pass. Every flag
// is false for no rows.
struct FlowchartRowFacts {
    bool dockLeft = false;   // a dock hangs on a left-side port
    bool dockRight = false;
    bool displayHub = false;       // some row, at any depth, is a display that feeds devices
    bool displayChildren = false;  // some row hangs below a display
    bool leftPlain = false;        // a top-level device (a hub too, unless a dock) hangs on a left-side port
    bool rightPlain = false;
    int topLevelNonDisplayHubs = 0;  // top-level rows that are not display hubs

    bool operator==(const FlowchartRowFacts&) const = default;
};

FlowchartRowFacts flowchartRowFacts(const HeroRows& rows, const PortSideMap& portSides);

struct DockSides {
    bool left = false;
    bool right = false;

    bool operator==(const DockSides&) const = default;
};

// Whether a dock stands on each side of the Mac; no sides without USB-C ports or rows.
DockSides dockSidesPresent(const HeroRows& rows, const PortSideMap& portSides);

// The sizes measureHorizontalExtent works from, in points.
struct ExtentArgs {
    bool connected = false;
    bool powerViaDisplay = false;  // no adapter stands left of the Mac
    double cableLength = 0;
    double adW = 0;
    double macW = 0;
    double monitorW = 0;
    double periphOffset = 0;  // accepted, not used
    double nameBudget = 0;    // room for an icon and its label beyond a cable end
    bool verticalDisplayChildren = false;  // devices under a display add no width beside it
};

// The width the flowchart needs: what stands left of the Mac (adapter, dock or devices on left
// ports), the Mac, what stands right of it (monitors and their devices, a dock, or devices on
// right ports), and a margin of 24.
double measureHorizontalExtent(const FlowchartRowFacts& facts, const ExtentArgs& args);
double measureHorizontalExtent(const HeroRows& rows, const PortLayout& layout, const ExtentArgs& args);

}  // namespace pelmox
