/*
 * Computes the numbers for drawing a pill button from its style and its enabled, hovered and
 * pressed state. look() takes the accent opacities from tints() and then fills in widths, radii,
 * scale and label opacity, while metrics() depends on the compact flag alone.
 */
#include "ViewModels/BatteryControl/PelmoxPillButtonStyle.h"

namespace pelmox {
namespace {

using Look = PelmoxPillButtonStyle::Look;

// The accent's opacities by strength and hover; the disabled row is the same for both strengths.
Look tints(bool enabled, bool emphasized, bool hover) {
    Look look;
    // Sets the eight opacities only; the other six fields keep their defaults until look()
    // overwrites them.
    const auto set = [&look](double start, double end, double outline, double capsuleGlow, double badgeFill,
                             double badgeOutline, double badgeGlow, double glyph) {
        look.gradientStart = start;
        look.gradientEnd = end;
        look.outline = outline;
        look.capsuleGlow = capsuleGlow;
        look.badgeFill = badgeFill;
        look.badgeOutline = badgeOutline;
        look.badgeGlow = badgeGlow;
        look.glyph = glyph;
    };
    if (!enabled) {
        set(0.06, 0.02, 0.18, 0, 0.1, 0.18, 0, 0.55);
    } else if (emphasized) {
        hover ? set(0.5, 0.22, 0.95, 0.5, 0.55, 1.0, 0.8, 1) : set(0.4, 0.16, 0.75, 0.35, 0.42, 0.85, 0.65, 1);
    } else {
        hover ? set(0.32, 0.12, 0.75, 0.3, 0.4, 0.8, 0.65, 1) : set(0.2, 0.06, 0.5, 0.18, 0.28, 0.55, 0.45, 1);
    }
    return look;
}

}  // namespace

PelmoxPillButtonStyle::Look PelmoxPillButtonStyle::look(bool isEnabled, bool isHovered, bool isPressed) const {
    // Masked once here, so every choice below can test `hover` without asking again whether the
    // pill is enabled.
    const bool hover = isHovered && isEnabled;
    Look look = tints(isEnabled, emphasized, hover);
    look.outlineWidth = hover ? 1.4 : emphasized ? 1.2 : 1.0;
    // Pressing is tested first: pressed while hovered gives radii 2 and 1, offset 0 and scale
    // 0.97, yet keeps the hover outline of 1.4.
    look.badgeGlowRadius = isPressed ? 2 : hover ? 9 : 6;
    look.capsuleGlowRadius = isPressed ? 1 : hover ? 9 : 6;
    look.capsuleGlowOffsetY = isPressed ? 0 : 1;
    look.scale = isPressed ? 0.97 : hover ? 1.015 : 1.0;
    look.labelOpacity = !isEnabled ? 0.45 : hover ? 1.0 : 0.92;
    return look;
}

PelmoxPillButtonStyle::Metrics PelmoxPillButtonStyle::metrics() const {
    if (!compact) return {};
    // Positional, in the order Metrics declares its fields: badge side 20, symbol 10, label 12 and
    // so on. Inserting or reordering a field there would silently shift these values.
    return {20, 10, 12, 6, 5, 12, 7, 0.6, 0.75};
}

}  // namespace pelmox
