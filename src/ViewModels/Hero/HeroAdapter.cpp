/*
 * Draws the charger's box in three layers: a tinted fill, an outline and a label. Fill and label
 * go out at once; the outline does so only under reduce motion, and otherwise is recorded with its
 * halo as an effect that is replayed with a time.
 */
#include "ViewModels/Hero/HeroAdapter.h"

#include <algorithm>
#include <cmath>

#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

constexpr double adapterCornerRadius = 7;
constexpr double adapterOutlineOpacity = 0.45;  // the still outline, the glow's mean
constexpr double adapterOutlineWidth = 1.5;
constexpr double adapterHaloGrowth = 6;
constexpr double adapterHaloRadius = 11;

}  // namespace

double adapterLabelSize(double w) {
    // The clamp keeps narrow boxes at 12; a box 108 wide is half as wide again as 72 and gets 12 ×
    // 1.275 = 15.3.
    return 12 * (1 + 0.55 * std::max(0.0, w / 72 - 1));
}

void drawAdapter(HeroFrame& frame, double cx, double cy, double w, double h, double opacity) {
    const Color& color = HeroPalette::powerPillColor(frame.display.phase);
    const CanvasRect box{cx - w / 2, cy - h / 2, w, h};
    CanvasPath outline = roundedRectPath(box, adapterCornerRadius);
    Canvas& canvas = frame.canvas();
    canvas.fillPath(outline, color, 0.12 * opacity);
    if (frame.reduceMotion) {
        canvas.strokePath(outline,
                          {.color = color, .opacity = adapterOutlineOpacity * opacity, .width = adapterOutlineWidth});
    } else {
        const CanvasRect grown{box.x - adapterHaloGrowth, box.y - adapterHaloGrowth, w + 2 * adapterHaloGrowth,
                               h + 2 * adapterHaloGrowth};
        // The effect owns copies of all it paints with, as it is replayed after this call's locals
        // are gone. The outline is moved in, so nothing below may use it. At full opacity the halo
        // swings between 0.03 and 0.09 and the outline between 0.37 and 0.53.
        frame.pulses.addEffect([halo = roundedRectPath(grown, adapterHaloRadius), outline = std::move(outline), color,
                                opacity](Canvas& replay, double time) {
            replay.fillPath(halo, color, opacity * (0.06 + 0.03 * std::sin(1.2 * time)));
            replay.strokePath(outline, {.color = color,
                                        .opacity = opacity * (adapterOutlineOpacity + 0.08 * std::sin(1.5 * time)),
                                        .width = adapterOutlineWidth});
        });
    }
    // The text call takes no opacity, so the fade has to be in the colour.
    const Color label = opacity < 1 ? HeroPalette::faded(color, opacity) : color;
    frame.text.txt("Adapter", adapterLabelSize(w), FontWeight::semibold, label, {cx, cy}, TextAnchor::center);
}

}  // namespace pelmox
