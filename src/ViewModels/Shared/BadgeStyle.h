#pragma once

#include <optional>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// Coloured pills and badges: which text colour stays readable on a fill, and the badge's shape.

// Rec. 709 weights applied to the sRGB-encoded components as they are (no linearisation).
double badgeLuminance(const RGBAColor& fill);

// Black on a fill lighter than 0.6 (strictly), white otherwise.
RGBAColor badgeForeground(const RGBAColor& fill);

// The same choice made for each appearance's variant of `fill`, so a token fill keeps a
// readable label in light and dark.
Color badgeForeground(const Color& fill);

// A short label as a small rounded badge: the label padded, a filled rounded rectangle behind it
// and, when `stroke` is given, a hairline drawn inside its edge, so the outline never changes
// the badge's size.
struct StatusBadgeStyle {
    static constexpr double horizontalPadding = 6;
    static constexpr double verticalPadding = 2;
    static constexpr double cornerRadius = 4;
    static constexpr double strokeWidth = 0.5;

    Color fill;
    std::optional<Color> stroke;

    // The badge around a label of `labelSize`.
    static CanvasSize badgeSize(CanvasSize labelSize);
    // Where the outline runs in a badge of `size`.
    static CanvasRect strokeRect(CanvasSize size);

    bool operator==(const StatusBadgeStyle&) const = default;
};

}  // namespace pelmox
