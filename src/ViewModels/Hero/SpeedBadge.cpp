/*
 * Draws one text badge whose plate is sized from its measured label. The text is resolved before
 * anything is painted, because both the returned width and the left edge of a trailing badge
 * depend on it.
 */
#include "ViewModels/Hero/SpeedBadge.h"

#include <string>

#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

const Color& badgeText() {
    static const Color color = HeroPalette::byAppearance("hero.speed.text", {0, 0, 0, 0.5}, {0.533, 0.573, 0.651, 1});
    return color;
}

const Color& badgePlate() {
    static const Color color = HeroPalette::byAppearance("hero.speed.plate", {0, 0, 0, 0.05}, {1, 1, 1, 0.06});
    return color;
}

}  // namespace

double drawSpeedBadge(HeroCanvasText& text, const DeviceNode& node, double x, double y, TextAnchor anchor) {
    const std::string_view label = shortLabel(node.speed);
    // Size and multiplier are fixed, so the key holds neither.
    std::string key = "speed|";
    key.append(label);
    key += '|' + keyFlag(text.dark());
    const HeroTextEntry& entry =
        text.resolved(key, label, {.pixelSize = 10, .weight = FontWeight::medium}, 80, 18);
    const double width = entry.width + 8;
    const double left = anchor == TextAnchor::trailing ? x - width : x;
    // The padding is 4 points at each side and 1.5 above and below. A trailing badge at x = 100
    // with text 30 wide is 38 wide, starts at 62 and has its label at 66.
    text.canvas().fillPath(roundedRectPath({left, y - entry.height / 2 - 1.5, width, entry.height + 3}, 3),
                           badgePlate(), 1);
    text.draw(label, entry, {left + 4, y - entry.height / 2, entry.width, entry.height}, badgeText());
    return width;
}

}  // namespace pelmox
