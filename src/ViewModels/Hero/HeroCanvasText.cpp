/*
 * Lays out and paints the hero's texts, symbols and pills through one shared cache. An operation
 * builds a key from the inputs that shape its result, looks the entry up and measures on a miss;
 * the entry's size then places the rectangle that is painted and returned. Two policies handle a
 * text wider than its box: one keeps the whole text and clips it while drawing, the other stores a
 * shortened copy in the entry. A hit ignores the remaining arguments, so a new input that changes
 * the look must also go into the key.
 */
#include "ViewModels/Hero/HeroCanvasText.h"

#include <algorithm>
#include <cmath>

#include "Models/Graphemes.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

constexpr double unboundedWidth = 400;
constexpr double iconBox = 30;
constexpr double pillFontSize = 10;

const Color& pillTint(bool reversed, bool holdState) {
    // Built once and kept for the program's life, since the function hands out a reference to it.
    static const Color grey = HeroPalette::byAppearance("hero.pill.reversed", {0, 0, 0, 0.55}, {1, 1, 1, 0.6});
    if (holdState) return ThemeColors::beige();
    return reversed ? grey : DashboardColors::electricBlue();
}

}  // namespace

std::string keyNumber(double value) { return cacheNumberText(value); }

std::string keyFlag(bool value) { return value ? "true" : "false"; }

std::string truncate(std::string_view text, std::size_t maxChars) { return truncatedGraphemes(text, maxChars); }

const HeroTextEntry& HeroCanvasText::resolved(const std::string& key, std::string_view text,
                                              const CanvasFont& font, double boxWidth, double boxHeight) {
    // The lambda runs on a miss alone. On a hit the font and box passed in are ignored, so the
    // caller's key has to tell them apart.
    return cache_.entries.resolved(key, [&] {
        ++cache_.misses;
        const double natural = canvas_.textWidth(text, font);
        const CanvasFontMetrics metrics = canvas_.fontMetrics(font);
        HeroTextEntry entry;
        entry.font = font;
        entry.width = std::min(natural, boxWidth);
        // A negative box height counts as 0, so the entry's height cannot go negative.
        entry.height = std::min(metrics.ascent + metrics.descent, std::max(boxHeight, 0.0));
        entry.ascent = metrics.ascent;
        // Compares the unclamped width: a text 120 wide in a box of 80 is stored with width 80 and
        // this flag set, which makes draw() clip it.
        entry.overflows = natural > boxWidth;
        return entry;
    });
}

void HeroCanvasText::draw(std::string_view text, const HeroTextEntry& entry, CanvasRect rect, const Color& color) {
    // The canvas takes a baseline, while rect.y is the top of the line, hence the added ascent.
    const CanvasPoint baseline{rect.x, rect.y + entry.ascent};
    if (!entry.overflows) {
        canvas_.drawText(text, baseline, entry.font, color);
        return;
    }
    // The save and restore pair confines the clip to this text; without it, later drawing would be
    // cut to the same rectangle.
    canvas_.saveState();
    canvas_.clipToRect(rect);
    canvas_.drawText(text, baseline, entry.font, color);
    canvas_.restoreState();
}

void HeroCanvasText::drawCentered(std::string_view text, const HeroTextEntry& entry, CanvasPoint center,
                                  const Color& color) {
    draw(text, entry, {center.x - entry.width / 2, center.y - entry.height / 2, entry.width, entry.height}, color);
}

CanvasRect HeroCanvasText::txt(std::string_view text, double size, FontWeight weight, const Color& color,
                               CanvasPoint at, TextAnchor anchor, std::optional<double> maxW, double maxH) {
    const double boxWidth = maxW.value_or(unboundedWidth);
    // The box goes into the key rounded to whole points, so widths of 100.2 and 100.4 share one
    // entry and a slowly changing layout does not measure at each small step.
    const std::string key = canvasTextKey({.text = text,
                                           .size = size,
                                           .weight = weight,
                                           .color = color,
                                           .multiplier = textScale_,
                                           .dark = dark(),
                                           .measureWidth = std::round(boxWidth),
                                           .measureHeight = std::round(maxH)});
    const CanvasFont font{.pixelSize = size * textScale_, .weight = weight};
    // A caller that gives a width gets the ellipsis cut; one that gives none gets the text clipped
    // at the default width.
    const HeroTextEntry& entry = maxW ? fitted(key, text, font, boxWidth, maxH) : resolved(key, text, font, boxWidth, maxH);
    const std::string_view shown = entry.fitted.empty() ? text : std::string_view(entry.fitted);
    double left = at.x;
    // For a text 60 wide anchored at x = 200, the left edge is 140 when trailing, 170 when centred
    // and 200 when leading.
    if (anchor == TextAnchor::trailing) left -= entry.width;
    if (anchor == TextAnchor::center) left -= entry.width / 2;
    const CanvasRect rect{left, at.y - entry.height / 2, entry.width, entry.height};
    draw(shown, entry, rect, color);
    return rect;
}

const HeroTextEntry& HeroCanvasText::fitted(const std::string& key, std::string_view text, const CanvasFont& font,
                                            double boxWidth, double boxHeight) {
    return cache_.entries.resolved(key, [&] {
        ++cache_.misses;
        const CanvasFontMetrics metrics = canvas_.fontMetrics(font);
        HeroTextEntry entry;
        entry.font = font;
        entry.height = std::min(metrics.ascent + metrics.descent, std::max(boxHeight, 0.0));
        entry.ascent = metrics.ascent;
        entry.width = canvas_.textWidth(text, font);
        // Leaves `fitted` empty, which tells txt() to draw the caller's own text.
        if (entry.width <= boxWidth) return entry;
        // The longest start that fits with its ellipsis; an ellipsis alone when nothing does.
        for (std::size_t count = graphemeCount(text); count-- > 1;) {
            std::string cut = truncatedGraphemes(text, count);
            const double width = canvas_.textWidth(cut, font);
            // The count falls from one below the text's length to 1, so the first cut that fits is
            // the longest. At 1 the cut is accepted whatever its width, with the stored width held
            // to the box.
            if (width <= boxWidth || count == 1) {
                entry.width = std::min(width, boxWidth);
                entry.fitted = std::move(cut);
                return entry;
            }
        }
        // Reached when the loop has no shorter start to try, as for a single character wider than
        // its box.
        entry.fitted = "…";
        entry.width = std::min(canvas_.textWidth(entry.fitted, font), boxWidth);
        return entry;
    });
}

CanvasRect HeroCanvasText::drawIcon(std::string_view name, CanvasPoint at, double size, const Color& color) {
    std::string key = "icon|";
    key.append(name);
    // Size and text scale are both in the key because the side depends on their product: 15 at
    // scale 1.5 gives 22.5, while 15 at 2.5 is held to 30.
    key += '|' + keyNumber(size) + '|' + color.name() + '|' + keyNumber(textScale_);
    // A symbol is as wide and as high as its point size, within its measuring box.
    const HeroTextEntry& entry = cache_.entries.resolved(key, [&] {
        ++cache_.misses;
        const double side = std::min(size * textScale_, iconBox);
        return HeroTextEntry{.font = {}, .width = side, .height = side, .ascent = side, .overflows = false, .fitted = {}};
    });
    // A symbol is many small outlines: the canvas keeps its picture and lays it again.
    const CanvasRect rect{at.x - entry.width / 2, at.y - entry.height / 2, entry.width, entry.height};
    // The kept picture gets a margin of one point on each side, so strokes and soft edges that
    // reach past the symbol's rectangle are not cut off.
    canvas_.drawReusableAt(key, {rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2},
                           [&](Canvas& canvas) { canvas.drawSymbol(name, rect, color, 1); });
    return rect;
}

CanvasRect HeroCanvasText::drawDevicePill(std::string_view text, double x, double y, bool reversed, bool holdState,
                                      bool centered) {
    const Color& tint = pillTint(reversed, holdState);
    std::string key = "devpill|";
    key.append(text);
    // The text scale is left out of this key because the pill's font size does not depend on it.
    key += '|' + tint.name();
    const HeroTextEntry& entry =
        resolved(key, text, {.pixelSize = pillFontSize, .weight = FontWeight::semibold}, 80, 18);
    const double width = entry.width + 10;
    const double left = centered ? x - width / 2 : x;
    // Padding is 5 points at each side and 2 above and below, so a text 24 by 12 gives a pill 34
    // by 16.
    const CanvasRect pill{left, y - entry.height / 2 - 2, width, entry.height + 4};
    const CanvasPath shape = roundedRectPath(pill, 4);
    // The background goes down first at full opacity, so a cable under the pill does not show
    // through the faint tint.
    canvas_.fillPath(shape, DashboardColors::windowBackground(), 1);
    canvas_.fillPath(shape, tint, 0.15);
    canvas_.strokePath(shape, {.color = tint, .opacity = 0.45, .width = 0.75});
    draw(text, entry, {left + 5, y - entry.height / 2, entry.width, entry.height}, tint);
    return pill;
}

}  // namespace pelmox
