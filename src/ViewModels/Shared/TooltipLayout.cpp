#include "ViewModels/Shared/TooltipLayout.h"

#include <algorithm>

namespace pelmox {

const Color& TooltipLayout::material() {
    static const Color color{"tooltipMaterial", RGBAColor::fromWhite(0.97, 0.96),
                             RGBAColor::fromWhite(0.16, 0.96)};
    return color;
}

double TooltipLayout::clamp(double value, double half, double limit, double margin) {
    return std::max(half + margin, std::min(value, limit - half - margin));
}

double TooltipLayout::boxWidth(double overlayWidth) {
    return std::clamp(overlayWidth, 2 * horizontalPadding, maxBoxWidth);
}

CanvasPoint TooltipLayout::boxCenter(CanvasPoint anchor, CanvasSize overlay, double boxHeight) {
    const double x = clamp(anchor.x, maxBoxWidth / 2, overlay.width, edgeMargin);
    const double half = boxHeight / 2;
    double y = std::max(anchor.y - lift, minCenterY);
    // A box that would run past the bottom edge moves up, as a child widget is cut off there;
    // its top stays inside the overlay, which wins when the box is taller than the overlay.
    y = std::min(y, overlay.height - edgeMargin - half);
    return {x, std::max(y, half)};
}

}  // namespace pelmox
