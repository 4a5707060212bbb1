/*
 * Turns two end points into a cable: a route of straight pieces, a stroked path with rounded
 * corners, and a pulse that follows the same route. The stroke goes to the canvas at once, while
 * pulses and breathing dots are handed to the frame's pulses to be replayed over time. With
 * reduced motion nothing is handed over, and a dot is painted still instead. When the frame
 * carries a scene record, the cable's corner points are noted there too.
 */
#include "ViewModels/Hero/PowerPath.h"

#include <algorithm>
#include <cmath>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

constexpr double pathSameHeight = 0.5;  // ends closer in y than this are joined straight
constexpr double pathCornerRadius = 6;
constexpr double pathLengthFloor = 0.0001;  // a piece of no length divides by this instead
constexpr double pathCableWidth = 1.5;
constexpr double pathDotDiameter = 6;
constexpr double pathHaloDiameter = 10;

double pathDistance(CanvasPoint a, CanvasPoint b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Divides by `length`, so the caller must pass the distance between the points already raised
// above zero.
CanvasPoint pathAlong(CanvasPoint from, CanvasPoint towards, double length, double by) {
    return {from.x + (towards.x - from.x) / length * by, from.y + (towards.y - from.y) / length * by};
}

// A quadratic curve from the path's current point `start` through control `control` to `end`,
// as the cubic that traces it.
void pathQuadTo(CanvasPath& path, CanvasPoint start, CanvasPoint control, CanvasPoint end) {
    // Placing each cubic control two thirds of the way from an end to the quadratic control
    // reproduces the curve exactly.
    path.cubicTo({start.x + 2.0 / 3 * (control.x - start.x), start.y + 2.0 / 3 * (control.y - start.y)},
                 {end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)}, end);
}

CanvasRect dotCircle(CanvasPoint center, double diameter) {
    return {center.x - diameter / 2, center.y - diameter / 2, diameter, diameter};
}

CanvasPath dotCirclePath(CanvasPoint center, double diameter) {
    CanvasPath path;
    path.addEllipse(dotCircle(center, diameter));
    return path;
}

const Color& pathReversedPulseColor() {
    static const Color color = HeroPalette::stroke(1, 1);
    return color;
}

// The corners of the stroked line: `from`, then each piece's end.
void noteCable(HeroSceneRecord& record, CanvasPoint from, const CableRoute& route) {
    // Notes the sharp corners of the route, not the rounded curve that is stroked.
    HeroSceneRecord::Wire wire{record.owner, {from}};
    for (const PulseSegment& piece : route) wire.points.push_back(piece.to);
    record.wires.push_back(std::move(wire));
}

}  // namespace

CableRoute orthogonalSegments(CanvasPoint from, CanvasPoint to, std::optional<double> midX) {
    // A level cable is one piece and ignores `midX`. Otherwise (0, 0) to (100, 40) turns at (50,
    // 0) and (50, 40) unless `midX` moves the upright piece.
    if (std::abs(to.y - from.y) < pathSameHeight) return {{from, to}};
    const double mx = midX.value_or((from.x + to.x) / 2);
    return {{from, {mx, from.y}}, {{mx, from.y}, {mx, to.y}}, {{mx, to.y}, to}};
}

CanvasPath cablePath(CanvasPoint from, const CableRoute& route) {
    CanvasPath path;
    path.reserve(route.size() * 2 + 1);
    path.moveTo(from);
    for (std::size_t i = 0; i < route.size(); ++i) {
        if (i + 1 == route.size()) {
            path.lineTo(route[i].to);
            break;
        }
        const CanvasPoint previous = route[i].from, corner = route[i].to, next = route[i + 1].to;
        const double a = pathDistance(previous, corner), b = pathDistance(corner, next);
        const double aFloor = std::max(a, pathLengthFloor), bFloor = std::max(b, pathLengthFloor);
        // Half of each neighbouring piece is the limit, so the curves at its two ends cannot
        // overlap: on an upright piece 8 long both corners get at most 4, and the curves meet in
        // the middle.
        const double r = std::min({pathCornerRadius, aFloor / 2, b / 2});
        const CanvasPoint before = pathAlong(corner, previous, aFloor, r);
        path.lineTo(before);
        pathQuadTo(path, before, corner, pathAlong(corner, next, bFloor, r));
    }
    return path;
}

// Depends on the middle of the line, so cables in different places pulse out of step, and swapping
// the ends changes nothing. From (100, 200) to (300, 100) it is 0.6 + 1.2 = 1.8.
double pulsePhase(CanvasPoint from, CanvasPoint to) {
    return 0.003 * (from.x + to.x) / 2 + 0.008 * (from.y + to.y) / 2;
}

void cable(HeroFrame& frame, CanvasPoint from, CanvasPoint to, const Color& col, const CableOptions& options) {
    // A custom route wins over `forcedMidX`. It must begin at `from`, where the path and the
    // record start.
    CableRoute route = options.customSegs ? *options.customSegs : orthogonalSegments(from, to, options.forcedMidX);
    frame.canvas().strokePath(cablePath(from, route), {.color = col, .width = pathCableWidth});
    if (frame.record) noteCable(*frame.record, from, route);
    if (!options.animated || frame.reduceMotion) return;
    const Color& pulse = options.dotColor   ? *options.dotColor
                         : options.reversed ? pathReversedPulseColor()
                                            : DashboardColors::electricBlue();
    frame.pulses.add(
        {.segments = std::move(route), .color = pulse, .reversed = options.reversed, .phase = pulsePhase(from, to)});
}

void drawConnectionDot(HeroFrame& frame, CanvasPoint at, const Color& color, double phase) {
    CanvasPath dot = dotCirclePath(at, pathDotDiameter);
    if (frame.reduceMotion) {
        frame.canvas().fillPath(dot, color, 1);
        return;
    }
    frame.pulses.addEffect(
        [dot = std::move(dot), halo = dotCirclePath(at, pathHaloDiameter), color, phase](Canvas& replay, double time) {
            // `k` swings between 0.4 and 1, which takes the halo's opacity from 0.06 to 0.15.
            const double k = 0.7 + 0.3 * std::sin(1.4 * time + phase);
            replay.fillPath(halo, color, 0.15 * k);
            replay.fillPath(dot, color, k);
        });
}

std::optional<std::string> displayRatedCaption(const std::optional<PowerState>& state) {
    // A missing state and a state without an adapter rating both give no caption.
    if (!state || !state->adapterWatts) return std::nullopt;
    return std::to_string(*state->adapterWatts) + "W rated";
}

}  // namespace pelmox
