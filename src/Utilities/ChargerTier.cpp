/*
 * Turns a wattage into a speed label and a theme colour by walking a table of upper bounds.
 */
#include "Utilities/ChargerTier.h"

#include <array>
#include <cmath>

#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

struct Tier {
    double below_W;
    std::string_view label;
    const Color& (*color)();
};

// Rows must stay in ascending order of below_W, since the first bound above the reading wins: 15 W
// fails 15 < 15 and lands in "Slow".
constexpr std::array<Tier, 7> kTiers{{
    {0.5, "Not charging", ThemeColors::beige},
    {5, "Trickle", ThemeColors::beige},
    {15, "Weak", ThemeColors::orange},
    {30, "Slow", ThemeColors::orange},
    {60, "Standard", ThemeColors::blue},
    {96, "Fast", ThemeColors::blue},
    {140, "Full-rate", ThemeColors::blue},
}};

}  // namespace

ChargerTier ChargerTier::classify(double watts) {
    // NaN fails every comparison and would otherwise fall through to the top tier.
    if (std::isnan(watts)) return {kTiers.front().label, kTiers.front().color()};
    for (const Tier& tier : kTiers) {
        if (watts < tier.below_W) return {tier.label, tier.color()};
    }
    return {"Max", ThemeColors::blue()};
}

}  // namespace pelmox
