/*
 * Builds rectangles, rounded rectangles and ellipses out of move, line, cubic and close elements.
 * Each add call here appends one closed subpath to whatever the path already holds, while
 * roundedRectPath and rectPath start from an empty path and reserve room first.
 */
#include "ViewModels/Drawing/CanvasPath.h"

#include <algorithm>

namespace pelmox {

void CanvasPath::addRect(CanvasRect rect) {
    moveTo({rect.x, rect.y});
    lineTo({rect.x + rect.width, rect.y});
    lineTo({rect.x + rect.width, rect.y + rect.height});
    lineTo({rect.x, rect.y + rect.height});
    close();
}

void CanvasPath::addRoundedRect(CanvasRect rect, double radius) {
    // Where the corner's curve starts, and its control points' distance from the corner (which
    // puts the curve's middle on the circular corner's middle).
    constexpr double reach = 1.28;
    constexpr double control = 0.354 / reach;
    // Capped at half of each side so that neighbouring curves cannot overlap. On a 100 by 40
    // rectangle radius 10 gives 12.8, and radius 20 gives 20 instead of 25.6. A radius of zero or
    // less ends as a plain rectangle.
    const double a = std::max(0.0, std::min({radius * reach, rect.width / 2, rect.height / 2}));
    if (a <= 0) {
        addRect(rect);
        return;
    }
    // Taken from the capped length, so the curve keeps its proportions when the cap applies: 12.8
    // gives 3.54.
    const double c = a * control;
    const double left = rect.x, top = rect.y;
    const double right = rect.x + rect.width, bottom = rect.y + rect.height;
    moveTo({left + a, top});
    lineTo({right - a, top});
    cubicTo({right - c, top}, {right, top + c}, {right, top + a});
    lineTo({right, bottom - a});
    cubicTo({right, bottom - c}, {right - c, bottom}, {right - a, bottom});
    lineTo({left + a, bottom});
    cubicTo({left + c, bottom}, {left, bottom - c}, {left, bottom - a});
    lineTo({left, top + a});
    cubicTo({left, top + c}, {left + c, top}, {left + a, top});
    close();
}

CanvasPath roundedRectPath(CanvasRect rect, double radius) {
    CanvasPath path;
    // One move, four lines, four cubics and a close.
    path.reserve(10);
    path.addRoundedRect(rect, radius);
    return path;
}

CanvasPath rectPath(CanvasRect rect) {
    CanvasPath path;
    path.reserve(5);
    path.addRect(rect);
    return path;
}

void CanvasPath::addEllipse(CanvasRect rect) {
    // Four cubic quarters; the control points lie 0.5523 of a radius out along the tangents.
    constexpr double k = 0.5522847498;
    const double rx = rect.width / 2;
    const double ry = rect.height / 2;
    const double cx = rect.x + rx;
    const double cy = rect.y + ry;
    // Starts at the rightmost point and goes through the bottom first, clockwise on screen like
    // the rectangles, so under the non-zero rule overlapping shapes join rather than cut holes.
    moveTo({cx + rx, cy});
    cubicTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    cubicTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    cubicTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    cubicTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

}  // namespace pelmox
