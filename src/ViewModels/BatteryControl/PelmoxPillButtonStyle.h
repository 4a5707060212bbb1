#pragma once

#include <string>

#include "Platform/Values/Color.h"

namespace pelmox {

// The capsule of the battery-control strip's action buttons: a badge with a symbol (or a
// spinner while its command runs) and the label, tinted with one accent. Regular or compact,
// plain or emphasized; it answers hover, press and being disabled. This type only works out
// every measure; the pill widget draws them. Pure.
struct PelmoxPillButtonStyle {
    Color accent;
    std::string icon;
    bool emphasized = false;
    bool compact = false;
    bool isLoading = false;

    // The state-dependent values: opacities of the accent, radii and offsets in points.
    struct Look {
        double gradientStart = 0;
        double gradientEnd = 0;
        double outline = 0;
        double capsuleGlow = 0;
        double badgeFill = 0;
        double badgeOutline = 0;
        double badgeGlow = 0;
        double glyph = 1;  // the symbol or the spinner
        double outlineWidth = 1;
        double badgeGlowRadius = 6;
        double capsuleGlowRadius = 6;
        double capsuleGlowOffsetY = 1;
        double scale = 1;
        double labelOpacity = 0.92;  // of the primary label colour

        bool operator==(const Look&) const = default;
    };

    // The size-dependent values, in points before the text scale (fonts) or fixed (the rest).
    struct Metrics {
        double badgeSide = 28;
        double symbolSize = 13;
        double labelSize = 14;
        double spacing = 10;
        double paddingLeading = 7;
        double paddingTrailing = 18;
        double paddingVertical = 9;
        double spinnerScale = 0.75;
        double labelMinimumScale = 1.0;

        bool operator==(const Metrics&) const = default;
    };

    // A disabled pill never looks hovered; pressing wins over hovering where the two differ.
    Look look(bool isEnabled, bool isHovered, bool isPressed) const;
    Metrics metrics() const;

    // Seconds of the ease-out between states: pressing and hovering.
    static constexpr double pressAnimation = 0.12;
    static constexpr double hoverAnimation = 0.15;
};

}  // namespace pelmox
