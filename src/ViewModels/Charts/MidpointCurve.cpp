/*
 * Joins each pair of neighbouring points with a cubic that leaves and arrives horizontally.
 */
#include "ViewModels/Charts/MidpointCurve.h"

namespace pelmox::MidpointCurve {

CanvasPath path(std::span<const CanvasPoint> points) {
    CanvasPath curve;
    if (points.size() < 2) return curve;
    // One move plus one piece for each later point.
    curve.reserve(points.size());
    curve.moveTo(points.front());
    if (points.size() == 2) {
        curve.lineTo(points.back());
        return curve;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const CanvasPoint from = points[i - 1];
        const CanvasPoint to = points[i];
        const double midX = (from.x + to.x) / 2;
        // From (0, 10) to (20, 30) the control points are (10, 10) and (10, 30).
        curve.cubicTo({midX, from.y}, {midX, to.y}, to);
    }
    return curve;
}

}  // namespace pelmox::MidpointCurve
