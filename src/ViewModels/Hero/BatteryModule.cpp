/*
 * Paints the battery in layers from back to front: nub, casing, well, fill, hairline and bevel,
 * then the percentage chip and the phase marks. Still layers go straight to the frame's canvas.
 * Moving ones are handed to `frame.pulses` as closures that take a canvas and a time in seconds,
 * and they are left out when motion is reduced. The sign of `battW`, past a half-watt dead band,
 * decides between the charging and the draining looks, so a battery hovering around zero shows
 * neither.
 */
#include "ViewModels/Hero/BatteryModule.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/MacBody.h"

namespace pelmox {
namespace {

// Not scaled by `fs`, unlike the corner radius: the well is 5 points narrower and lower than the
// casing at any scale.
constexpr double wellInset = 2.5;
constexpr double flowThreshold = 0.5;  // W in or out before the battery is marked as moving
constexpr double sweepPeriod = 2.4;    // s for the charging light to cross the fill

using HeroPalette::byAppearance;

// A negative `by` grows the rectangle, which is how the halo is made: -3 gives a box 6 points
// wider and higher around the same centre.
CanvasRect inset(CanvasRect rect, double by) {
    return {rect.x + by, rect.y + by, rect.width - 2 * by, rect.height - 2 * by};
}

double maxX(const CanvasRect& rect) { return rect.x + rect.width; }
double maxY(const CanvasRect& rect) { return rect.y + rect.height; }
double midY(const CanvasRect& rect) { return rect.y + rect.height / 2; }
double midX(const CanvasRect& rect) { return rect.x + rect.width / 2; }

// Stop 0 lies on the top edge of `rect` and stop 1 on its bottom edge. The span comes from `rect`,
// not from the path being filled, so pass the bounds of the shape itself.
CanvasGradient vertical(const CanvasRect& rect, std::vector<ColorStop> stops) {
    return CanvasGradient::linear({rect.x, rect.y}, {rect.x, maxY(rect)}, std::move(stops));
}

void drawNub(Canvas& canvas, const CanvasRect& rect, double fs) {
    // Starts at the right edge of `rect`, so the caller must leave 3 × `fs` points free beyond it.
    const CanvasRect nub{maxX(rect), midY(rect) - 5 * fs, 3 * fs, 10 * fs};
    const CanvasPath shape = roundedRectPath(nub, 1);
    canvas.fillPathWithGradient(shape, vertical(nub, {{0, HeroPalette::instrumentCasing(), 0.9},
                                                      {0.5, HeroPalette::instrumentHairline(), 1.2},
                                                      {1, HeroPalette::instrumentCasing()}}));
    canvas.strokePath(shape, {.color = HeroPalette::instrumentHairline(), .width = 0.5});
}

// The fill, its cell dividers and its leading edge, clipped to the well; and the charging
// light's sweep.
void drawFill(HeroFrame& frame, const CanvasPath& wellShape, const CanvasRect& well, double fillW,
              const Color& battCol, double battW) {
    static const Color divider = byAppearance("hero.battery.divider", {0, 0, 0, 0.12}, {0, 0, 0, 0.22});
    static const Color brightEdge = Color::fixed("hero.battery.edge.bright", {1, 1, 1, 0.55});
    static const Color dimEdge = Color::fixed("hero.battery.edge.dim", {1, 1, 1, 0.28});
    Canvas& canvas = frame.canvas();
    const CanvasRect fill{well.x, well.y, fillW, well.height};
    canvas.saveState();
    // The fill is a plain rectangle; without this clip its square corners would cover the casing
    // at the well's rounded ends. The saved state keeps the clip from reaching later layers.
    canvas.clipToPath(wellShape);
    canvas.fillPathWithGradient(rectPath(fill), vertical(fill, {{0, HeroPalette::faded(battCol, 0.85, 0.88)},
                                                                {0.6, battCol, 0.72},
                                                                {1, HeroPalette::faded(battCol, 0.58, 0.55)}}));
    // Dividers sit at thirds of the well, not of the fill, so they stay put as the charge changes:
    // in a well 90 wide they are centred on 30 and 60. The 0.3 is half their width.
    for (const double f : {1.0 / 3, 2.0 / 3}) {
        canvas.fillPath(rectPath({well.x + f * well.width - 0.3, well.y + 1, 0.6, well.height - 2}), divider, 1);
    }
    // Straddles the end of the fill, from 0.3 before it to 0.6 past it. At full charge the clip
    // cuts off the part beyond the well.
    canvas.fillPath(rectPath({maxX(fill) - 0.3, fill.y, 0.9, fill.height}), battW > flowThreshold ? brightEdge : dimEdge, 1);
    canvas.restoreState();
    // Returning here is fine for the canvas state, which is already restored. A fill of 10 points
    // or less gets no sweep, since the light is at least 8 wide.
    if (frame.reduceMotion || battW <= flowThreshold || fillW <= 10) return;
    // Shape and rectangle are captured by copy because the effect is replayed with its own canvas
    // and must not refer to this call's arguments.
    frame.pulses.addEffect([wellShape, fill](Canvas& replay, double time) {
        static const Color light = Color::fixed("hero.battery.sweep", {1, 1, 1, 1});
        const double band = std::max(0.3 * fill.width, 8.0);
        const double progress = std::fmod(time / sweepPeriod, 1.0);
        // Runs from wholly left of the fill to just past its right end, so the light enters and
        // leaves without a jump when `progress` wraps. For a fill 100 wide at x 0 the band is 30
        // wide; after 1.2 s progress is 0.5 and the band starts at -30 + 130 × 0.5 = 35, which is
        // the middle.
        const CanvasRect bandRect{fill.x - band + (fill.width + band) * progress, fill.y, band, fill.height};
        const double mid = midY(bandRect);
        replay.saveState();
        replay.clipToPath(wellShape);
        replay.fillPathWithGradient(rectPath(bandRect),
                                    CanvasGradient::linear({bandRect.x, mid}, {maxX(bandRect), mid},
                                                           {{0, light, 0}, {0.5, light, 0.22}, {1, light, 0}}));
        replay.restoreState();
    });
}

void drawChip(HeroFrame& frame, const CanvasRect& rect, const Color& battCol, double fs) {
    static const Color chipFill = byAppearance("hero.battery.chip", {0, 0, 0, 0.46}, {0, 0, 0, 0.58});
    static const Color chipStroke = byAppearance("hero.battery.chip.stroke", {1, 1, 1, 0.24}, {1, 1, 1, 0.16});
    static const Color white = Color::fixed("hero.battery.percent", {1, 1, 1, 1});
    const std::string& percent = frame.display.batteryPercent;
    // Text and scale both change the measured size, so both are in the key. The colour is not, as
    // it is passed when drawing.
    const std::string key = "battpct|" + percent + "|" + keyNumber(fs);
    const CanvasFont font{.pixelSize = 10.5 * fs,
                          .weight = FontWeight::bold,
                          .design = FontDesign::rounded,
                          .monospacedDigit = true};
    const HeroTextEntry& entry = frame.text.resolved(key, percent, font, rect.width, rect.height);
    // Sized from the measured text, with 5 points of padding at the sides and 2.5 above and below,
    // times `fs`. At scale 1, text of 24 × 12 gives a chip of 34 × 17.
    const CanvasRect chip{midX(rect) - entry.width / 2 - 5 * fs, midY(rect) - entry.height / 2 - 2.5 * fs,
                          entry.width + 10 * fs, entry.height + 5 * fs};
    const CanvasPath capsule = roundedRectPath(chip, chip.height / 2);
    Canvas& canvas = frame.canvas();
    canvas.fillPath(capsule, chipFill, 1);
    // A thin wash of the battery's colour over the dark chip, laid before the outline and the text
    // so that it tints neither.
    canvas.fillPath(capsule, battCol, 0.16);
    canvas.strokePath(capsule, {.color = chipStroke, .width = 0.5});
    frame.text.drawCentered(percent, entry, {midX(rect), midY(rect)}, white);
}

// The still marks of the phase and a low battery, and the recorded halo and thermal outline.
void drawMarks(HeroFrame& frame, const CanvasRect& rect, const CanvasPath& casing, double cr, double battPct,
               PowerPhase phase, const Color& battCol, double battW) {
    Canvas& canvas = frame.canvas();
    if (!frame.reduceMotion && battW < -flowThreshold) {
        // Radius and box grow by the same 3 points, which keeps the halo's corners concentric with
        // the casing's.
        const CanvasPath halo = roundedRectPath(inset(rect, -3), cr + 3);
        frame.pulses.addEffect([halo, battCol](Canvas& replay, double time) {
            // Opacity swings between 0.08 and 0.28, once in about 3.1 s (2π / 2).
            replay.strokePath(halo, {.color = battCol, .opacity = 0.18 + 0.1 * std::sin(2 * time), .width = 2});
        });
    }
    if (phase == PowerPhase::full) {
        canvas.strokePath(casing, {.color = ThemeColors::blue(), .opacity = 0.55, .width = 0.8});
    }
    if (phase == PowerPhase::thermalHold && !frame.reduceMotion) {
        // Slower than the halo, about 3.9 s a cycle, with opacity between 0.18 and 0.42.
        frame.pulses.addEffect([casing](Canvas& replay, double time) {
            replay.strokePath(casing,
                              {.color = ThemeColors::yellow(), .opacity = 0.3 + 0.12 * std::sin(1.6 * time), .width = 1.2});
        });
    }
    // Both conditions are needed: a battery at 10% that is charging gets no glow. A NaN percentage
    // compares false and gets none either.
    if (battPct < 20 && battW < -flowThreshold) {
        // Begins 6 points above the casing's bottom edge and ends 2 below it, so the strongest red
        // falls along the edge.
        const CanvasRect glow{rect.x, maxY(rect) - 6, rect.width, 8};
        canvas.fillPathWithGradient(roundedRectPath(glow, cr),
                                    vertical(glow, {{0, ThemeColors::red(), 0}, {1, ThemeColors::red(), 0.35}}));
    }
}

}  // namespace

void drawHorizontalBatteryModule(HeroFrame& frame, CanvasRect rect, double battPct, PowerPhase phase,
                                 const Color& battCol, double battW, double fs) {
    static const Color wellFill = byAppearance("hero.battery.well", {0, 0, 0, 0.06}, {0, 0, 0, 0.35});
    static const Color wellShade = byAppearance("hero.battery.wellShade", {0, 0, 0, 0.1}, {0, 0, 0, 0.35});
    static const Color casingBottom = HeroPalette::faded(HeroPalette::instrumentCasing(), 1, 0.88);
    Canvas& canvas = frame.canvas();
    const double cr = 5 * fs;
    const CanvasRect well = inset(rect, wellInset);
    // The finite check comes first because clamping NaN would return NaN and spoil every width
    // after it. Unknown levels draw as empty, and those outside 0 to 100 are pinned. With `rect`
    // 100 wide, 64% fills 0.64 × 95 = 60.8 points.
    const double level = std::isfinite(battPct) ? std::clamp(battPct / 100, 0.0, 1.0) : 0;
    const double fillW = level * well.width;

    drawNub(canvas, rect, fs);
    const CanvasPath casing = roundedRectPath(rect, cr);
    canvas.fillPathWithGradient(casing, vertical(rect, {{0, HeroPalette::instrumentCasing()}, {1, casingBottom}}));
    const CanvasPath wellShape = roundedRectPath(well, cr - 1);
    canvas.fillPath(wellShape, wellFill, 1);
    // An empty battery skips the whole step, so it shows neither dividers nor an edge line.
    if (fillW > 0.5) drawFill(frame, wellShape, well, fillW, battCol, battW);
    canvas.strokePath(casing, {.color = HeroPalette::instrumentHairline(), .width = 0.5});
    drawInnerBevel(canvas, rect, cr);
    // A shadow line along the well's top, drawn after the fill so that it darkens the fill too and
    // the well still looks recessed.
    canvas.fillPath(rectPath({well.x, well.y, well.width, 0.6}), wellShade, 1);
    // The chip prints the display state's text and not `battPct`, so the caller has to pass a
    // level that matches that state.
    drawChip(frame, rect, battCol, fs);
    drawMarks(frame, rect, casing, cr, battPct, phase, battCol, battW);
}

}  // namespace pelmox
