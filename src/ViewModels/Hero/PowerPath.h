#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/Power/PowerState.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Drawing/FlowingPulse.h"
#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// The straight pieces of a cable, in order from its start; each starts where the last ended.
using CableRoute = std::vector<PulseSegment>;

// The route between two points: one piece when they lie within 0.5 of one height, else
// horizontal, vertical, horizontal through the column `midX` (halfway without it), even when
// that column lies outside both ends.
CableRoute orthogonalSegments(CanvasPoint from, CanvasPoint to, std::optional<double> midX = std::nullopt);

// The stroked line of a cable: from `from` (even when the route starts elsewhere) along the
// route, each inner corner rounded by a quadratic curve of radius min(6, half of each
// neighbouring piece). An empty route gives a path that only moves to `from`.
CanvasPath cablePath(CanvasPoint from, const CableRoute& route);

// The hero's pulse phase for a cable: 0.003 × its mid x + 0.008 × its mid y, so cables at
// different places do not pulse in step and a cable keeps its timing from frame to frame.
double pulsePhase(CanvasPoint from, CanvasPoint to);

struct CableOptions {
    bool animated = false;                                // record a moving pulse (never under reduce motion)
    bool reversed = false;                                // the pulse runs from the route's end back to its start
    std::optional<double> forcedMidX = std::nullopt;      // the column of a computed route
    std::optional<Color> dotColor = std::nullopt;         // the pulse's colour
    std::optional<CableRoute> customSegs = std::nullopt;  // the whole route, given by the caller
};

// One cable of the hero: `col` at line width 1.5 along its route with rounded corners, and, when
// animated and motion is allowed, a pulse job for the route in the pulse colour (`dotColor`;
// else white in dark and black in light for a reversed pulse, else electric blue). The cable
// draws nothing at its ends.
void cable(HeroFrame& frame, CanvasPoint from, CanvasPoint to, const Color& col, const CableOptions& options = {});

// The breathing dot where a cable meets a port: 6 points across on `at`. Under reduce motion it
// is filled at once at full strength; otherwise only an effect is recorded, which fills a
// 10-point halo at 0.15 × k and the dot at k, k = 0.7 + 0.3 × sin(1.4 × time + `phase`).
void drawConnectionDot(HeroFrame& frame, CanvasPoint at, const Color& color, double phase);

// "96W rated" for the state's adapter watts; none without a state or without adapter watts.
std::optional<std::string> displayRatedCaption(const std::optional<PowerState>& state);

}  // namespace pelmox
