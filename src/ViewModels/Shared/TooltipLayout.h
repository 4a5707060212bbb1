#pragma once

#include <chrono>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// How the open tip is drawn and where its box goes in the overlay that covers a window's root
// content. Points, y downwards.
struct TooltipLayout {
    static constexpr double maxBoxWidth = 220;
    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 5;
    static constexpr double cornerRadius = 5;
    static constexpr double shadowRadius = 8;
    static constexpr double shadowOffsetY = 3;
    static constexpr double shadowOpacity = 0.16;
    static constexpr FontSpec font{11};
    static constexpr double textOpacity = 0.9;
    static constexpr auto fadeDuration = std::chrono::milliseconds(120);
    // The box's centre sits this far above the anchor, and never nearer the top than `minCenterY`.
    static constexpr double lift = 14;
    static constexpr double minCenterY = 24;
    static constexpr double edgeMargin = 10;

    // The text, and the thick translucent material behind it.
    static const Color& foreground() { return SystemColors::primary(); }
    static const Color& material();

    // max(half + margin, min(value, limit - half - margin)): the minimum first, so a limit too
    // small for both margins gives half + margin.
    static double clamp(double value, double half, double limit, double margin);

    // The box's width in an overlay `overlayWidth` wide, and the width its text wraps within.
    static double boxWidth(double overlayWidth);
    static double textWidth(double overlayWidth) { return boxWidth(overlayWidth) - 2 * horizontalPadding; }
    static double boxHeight(double textHeight) { return textHeight + 2 * verticalPadding; }

    // The centre of a box `boxHeight` tall for a tip anchored at `anchor` in `overlay`: kept
    // `edgeMargin` inside the left and right edges (a 220-point box needs an overlay of 240),
    // lifted above the anchor but never above `minCenterY`, moved up when it would run past the
    // bottom edge, and never with its top above the overlay's.
    static CanvasPoint boxCenter(CanvasPoint anchor, CanvasSize overlay, double boxHeight);
};

}  // namespace pelmox
