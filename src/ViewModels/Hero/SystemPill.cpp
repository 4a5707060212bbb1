/*
 * Paints two kinds of pill and forms their wattage texts. drawSystemPill layers the casing,
 * vignette, accent line and bevel before the caption and value; its glow is not painted at once
 * but recorded in frame.pulses for later replay. powerPillSize and drawPowerPill both go through
 * powerPillText, so a caller can measure a pill for its layout before drawing it.
 */
#include "ViewModels/Hero/SystemPill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Models/CachedFormatters.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/MacBody.h"

namespace pelmox {
namespace {

constexpr double loadReference = 60;  // W at which the pill is at full intensity

const Color& captionColor() {
    static const Color color = HeroPalette::faded(ThemeColors::orange(), 0.62, 0.58);
    return color;
}

const Color& vignetteEdge() {
    static const Color color = HeroPalette::byAppearance("hero.system.vignette", {0, 0, 0, 0.05}, {0, 0, 0, 0.18});
    return color;
}

}  // namespace

std::string systemPillValueText(double sysW) {
    // Keeps NaN and infinity away from the formatter; drawSystemPill likewise counts such a draw
    // as no load.
    if (!std::isfinite(sysW)) return "\u2014";
    std::string text = CachedFormatters::wattageCompact(sysW, 0, false);
    return sysW > 0 ? "\u2212" + text : text;
}

void drawSystemPill(HeroFrame& frame, CanvasRect rect, double sysW, double fs) {
    Canvas& canvas = frame.canvas();
    const bool dark = frame.dark();
    const double r = 6 * fs;
    const double ts = frame.text.textScale();
    // 30 W gives 0.5, 60 W or more gives 1. The test for a finite draw keeps NaN out of the
    // opacities computed from the load.
    const double load = std::isfinite(sysW) ? std::min(sysW / loadReference, 1.0) : 0;
    // In dark, 0 W gives 0.82, 30 W gives 0.88 and 60 W or more gives 0.94; in light the load
    // changes nothing.
    const double valueOpacity = dark ? 0.82 + 0.12 * load : 0.8;
    const CanvasPath shape = roundedRectPath(rect, r);
    const Color& orange = ThemeColors::orange();

    canvas.fillPath(shape, HeroPalette::instrumentCasing(), 1);
    const CanvasPoint middle{rect.x + rect.width / 2, rect.y + rect.height / 2};
    // Clear in the middle, so the casing shows through. The radius is 0.7 of the width while the
    // side edges lie at 0.5, so the gradient is about 71 % along when it reaches them and does not
    // end inside the pill.
    canvas.fillPathWithGradient(shape, CanvasGradient::radial(middle, 0, 0.7 * rect.width,
                                                              {{0, vignetteEdge(), 0}, {1, vignetteEdge()}}));
    canvas.strokePath(shape, {.color = HeroPalette::instrumentHairline(), .width = 0.5});
    // Inset by the corner radius at both ends, so the line stays under the straight part of the
    // top edge.
    const CanvasRect accent{rect.x + r, rect.y + 2, rect.width - 2 * r, 1.2};
    const double accentMid = accent.y + accent.height / 2;
    canvas.fillPathWithGradient(roundedRectPath(accent, 0.6),
                                CanvasGradient::linear({accent.x, accentMid}, {accent.x + accent.width, accentMid},
                                                       {{0, orange, 0}, {0.5, orange, 0.75}, {1, orange, 0}}));
    drawInnerBevel(canvas, rect, r);

    // The key has to name what changes the resolved text. The caption's font size depends on both
    // `fs` and the text scale, so both are in it; the value's font below does not use the text
    // scale, and its key leaves it out.
    const std::string captionKey = "syseyebrow|" + keyNumber(fs) + "|" + keyNumber(ts) + "|" + keyFlag(dark);
    const CanvasFont captionFont{
        .pixelSize = 7 * fs * ts, .weight = FontWeight::semibold, .tracking = 1.6 * fs};
    const HeroTextEntry& caption = frame.text.resolved(captionKey, "SYSTEM", captionFont, 200, 40);
    frame.text.drawCentered("SYSTEM", caption, {middle.x, rect.y + 0.33 * rect.height}, captionColor());

    if (!frame.reduceMotion && load > 0.5) {
        // The shape and load are captured by value because the action runs after this call has
        // returned. At 60 W the glow's opacity swings between 0.01 and 0.07 about every 2.9
        // seconds (2π / 2.2).
        frame.pulses.addEffect([shape, load](Canvas& replay, double time) {
            replay.fillPath(shape, ThemeColors::orange(), load * (0.04 + 0.03 * std::sin(2.2 * time)));
        });
    }

    const std::string value = systemPillValueText(sysW);
    // Cut to whole hundredths, so a tiny change of load does not make a new key: 33 W in dark
    // gives 0.886 and the key 88.
    const int opacityKey = static_cast<int>(valueOpacity * 100);
    const std::string valueKey = "sysvalue|" + value + "|" + keyNumber(fs) + "|" + std::to_string(opacityKey);
    const CanvasFont valueFont{.pixelSize = 14 * fs,
                               .weight = FontWeight::bold,
                               .design = FontDesign::rounded,
                               .monospacedDigit = true};
    const HeroTextEntry& entry = frame.text.resolved(valueKey, value, valueFont, 200, 40);
    frame.text.drawCentered(value, entry, {middle.x, rect.y + 0.66 * rect.height},
                            HeroPalette::faded(orange, valueOpacity));
}

namespace {

const HeroTextEntry& powerPillText(HeroFrame& frame, std::string_view text, const Color& tint) {
    std::string key = "powerpill|";
    key.append(text);
    // The tint is part of the key, so the same text in two colours gets two entries.
    key += '|' + tint.name();
    return frame.text.resolved(key, text, {.pixelSize = 9, .weight = FontWeight::semibold}, 80, 24);
}

}  // namespace

CanvasSize powerPillSize(HeroFrame& frame, std::string_view text) {
    const HeroTextEntry& entry = powerPillText(frame, text, HeroPalette::powerPillColor(frame.display.phase));
    // This padding must match the rectangle in drawPowerPill: drawVerticalCompact reserves the
    // room beside the Mac from this size.
    return {entry.width + 10, entry.height + 4};
}

CanvasRect drawPowerPill(HeroFrame& frame, std::string_view text, CanvasPoint at, const std::optional<Color>& color) {
    const Color& tint = color ? *color : HeroPalette::powerPillColor(frame.display.phase);
    const HeroTextEntry& entry = powerPillText(frame, text, tint);
    // Text 30 by 12 centred on (100, 50) gives a pill at (80, 42), 40 wide and 16 high.
    const CanvasRect pill{at.x - entry.width / 2 - 5, at.y - entry.height / 2 - 2, entry.width + 10, entry.height + 4};
    const CanvasPath shape = roundedRectPath(pill, 4);
    Canvas& canvas = frame.canvas();
    // A full-strength base goes first, since the 12 % tint alone would let a cable drawn earlier
    // show through behind the text.
    canvas.fillPath(shape, DashboardColors::windowBackground(), 1);
    canvas.fillPath(shape, tint, 0.12);
    canvas.strokePath(shape, {.color = tint, .opacity = 0.35, .width = 1});
    frame.text.drawCentered(text, entry, at, tint);
    return pill;
}

std::string chargerWattText(std::optional<double> actual, std::optional<std::int64_t> rated) {
    char buffer[32];
    // Rounds to whole watts, so 61.7 gives "+62W". A measured 0 counts as present and shows "+0W"
    // even when a rating exists.
    std::snprintf(buffer, sizeof buffer, "+%.0fW", actual ? *actual : static_cast<double>(rated.value_or(0)));
    return buffer;
}

}  // namespace pelmox
