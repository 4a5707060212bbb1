/*
 * Works out a badge's text colour and geometry; the Color overload runs the RGBA one once per
 * appearance, so light and dark can get opposite text colours.
 */
#include "ViewModels/Shared/BadgeStyle.h"

namespace pelmox {

double badgeLuminance(const RGBAColor& fill) {
    // Alpha plays no part. Green 1 alone gives 0.7152, hence black text; red 1 alone gives 0.2126,
    // hence white.
    return 0.2126 * fill.red + 0.7152 * fill.green + 0.0722 * fill.blue;
}

RGBAColor badgeForeground(const RGBAColor& fill) {
    return badgeLuminance(fill) > 0.6 ? RGBAColor::fromWhite(0) : RGBAColor::fromWhite(1);
}

Color badgeForeground(const Color& fill) {
    return Color("badgeForeground(" + fill.name() + ")", badgeForeground(fill.light()),
                 badgeForeground(fill.dark()));
}

CanvasSize StatusBadgeStyle::badgeSize(CanvasSize labelSize) {
    return {labelSize.width + 2 * horizontalPadding, labelSize.height + 2 * verticalPadding};
}

CanvasRect StatusBadgeStyle::strokeRect(CanvasSize size) {
    return insetForInnerStroke({0, 0, size.width, size.height}, strokeWidth);
}

}  // namespace pelmox
