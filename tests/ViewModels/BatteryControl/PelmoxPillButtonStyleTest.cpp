// The pill's looks: the accent's opacities by strength, hover and being disabled, and the
// radii, outline and scale of hovering and pressing.

#include <gtest/gtest.h>

#include <array>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/PelmoxPillButtonStyle.h"

namespace pelmox {
namespace {

using Look = PelmoxPillButtonStyle::Look;

// Builds a pill in which only emphasis and compactness vary. The colour, icon name and last
// argument stay fixed, so a difference between two looks comes from the inputs under test.
PelmoxPillButtonStyle pill(bool emphasized, bool compact = false) {
    return {ThemeColors::orange(), "arrow.down.to.line", emphasized, compact, false};
}

TEST(PelmoxPillButtonStyleTest, TintsByStrengthHoverAndDisabled) {
    struct Case {
        const char* name;
        bool emphasized;
        bool enabled;
        bool hovered;
        std::array<double, 8> tints;  // start, end, outline, capsule glow, badge fill, outline, glow, glyph
    };
    // The two disabled rows hold the same eight numbers although one is emphasized and has the
    // pointer over it: being disabled overrides both for the tints.
    const Case cases[] = {
        {"plain", false, true, false, {0.2, 0.06, 0.5, 0.18, 0.28, 0.55, 0.45, 1}},
        {"plain, hover", false, true, true, {0.32, 0.12, 0.75, 0.3, 0.4, 0.8, 0.65, 1}},
        {"emphasized", true, true, false, {0.4, 0.16, 0.75, 0.35, 0.42, 0.85, 0.65, 1}},
        {"emphasized, hover", true, true, true, {0.5, 0.22, 0.95, 0.5, 0.55, 1.0, 0.8, 1}},
        {"disabled", false, false, false, {0.06, 0.02, 0.18, 0, 0.1, 0.18, 0, 0.55}},
        {"disabled, emphasized, pointer over it", true, false, true, {0.06, 0.02, 0.18, 0, 0.1, 0.18, 0, 0.55}},
    };
    for (const Case& row : cases) {
        const Look look = pill(row.emphasized).look(row.enabled, row.hovered, false);
        // The order here must match the order named beside the tints field, since the array
        // carries no names and a swapped pair would compare the wrong values.
        const std::array<double, 8> tints{look.gradientStart, look.gradientEnd, look.outline, look.capsuleGlow,
                                          look.badgeFill,     look.badgeOutline, look.badgeGlow, look.glyph};
        // The doubles are compared exactly. This works while the look holds the same literals as
        // the table; a tint reached by arithmetic could differ in its last bit.
        EXPECT_EQ(tints, row.tints) << row.name;
    }
}

TEST(PelmoxPillButtonStyleTest, ADisabledPillNeverLooksHovered) {
    for (bool emphasized : {false, true}) {
        const Look look = pill(emphasized).look(false, true, false);
        EXPECT_EQ(look.scale, 1.0);
        EXPECT_EQ(look.badgeGlowRadius, 6);
        EXPECT_EQ(look.capsuleGlowRadius, 6);
        // Emphasis still counts for the outline's width on a disabled pill, unlike for its tints.
        // Hover does not: the width stays below the 1.4 of a hovered pill.
        EXPECT_EQ(look.outlineWidth, emphasized ? 1.2 : 1.0);
        EXPECT_EQ(look.labelOpacity, 0.45);
    }
}

// Both looks are hovered and differ only in the last argument, pressing. Scale, glow radii and
// glow offset follow the press, while the gradient and outline stay as hover set them.
TEST(PelmoxPillButtonStyleTest, PressingWinsOverHoverButKeepsTheHoverTints) {
    const Look hovered = pill(false).look(true, true, false);
    const Look pressed = pill(false).look(true, true, true);
    EXPECT_EQ(pressed.scale, 0.97);
    EXPECT_EQ(pressed.badgeGlowRadius, 2);
    EXPECT_EQ(pressed.capsuleGlowRadius, 1);
    EXPECT_EQ(pressed.capsuleGlowOffsetY, 0);
    EXPECT_EQ(pressed.gradientStart, hovered.gradientStart);
    EXPECT_EQ(pressed.outlineWidth, 1.4) << "the outline does not depend on pressing";
    EXPECT_EQ(hovered.scale, 1.015);
    EXPECT_EQ(hovered.badgeGlowRadius, 9);
    EXPECT_EQ(hovered.capsuleGlowOffsetY, 1);
    EXPECT_EQ(pill(true).look(true, false, false).outlineWidth, 1.2);
    // Hover gives 1.4 whether or not the pill is emphasized, so an emphasized pill goes from 1.2
    // to 1.4 and a plain one ends at the same width.
    EXPECT_EQ(pill(true).look(true, true, false).outlineWidth, 1.4);
}

TEST(PelmoxPillButtonStyleTest, CompactPillsAreSmaller) {
    const auto regular = pill(false).metrics();
    const auto compact = pill(false, true).metrics();
    // Metrics is filled by position, so these nine numbers have to follow the order of its fields.
    EXPECT_EQ(regular, (PelmoxPillButtonStyle::Metrics{28, 13, 14, 10, 7, 18, 9, 0.75, 1.0}));
    EXPECT_EQ(compact, (PelmoxPillButtonStyle::Metrics{20, 10, 12, 6, 5, 12, 7, 0.6, 0.75}));
}

}  // namespace
}  // namespace pelmox
