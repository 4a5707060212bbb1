#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

void CanvasPath::addRect(CanvasRect rect) {
    moveTo({rect.x, rect.y});
    lineTo({rect.x + rect.width, rect.y});
    lineTo({rect.x + rect.width, rect.y + rect.height});
    lineTo({rect.x, rect.y + rect.height});
    close();
}

void CanvasPath::addEllipse(CanvasRect rect) {
    // Four cubic quarters; the control points lie 0.5523 of a radius out along the tangents.
    constexpr double k = 0.5522847498;
    const double rx = rect.width / 2;
    const double ry = rect.height / 2;
    const double cx = rect.x + rx;
    const double cy = rect.y + ry;
    moveTo({cx + rx, cy});
    cubicTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    cubicTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    cubicTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    cubicTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

}  // namespace pelmox
