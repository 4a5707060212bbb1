/*
 * Lays out what stands inside the Mac's body as one column around its centre line, from the
 * model's name down to the thermal badge. Each part is placed from the bottom of the one above,
 * and both the battery and the mains branch hand a `bottom` to the badge. Texts are resolved
 * through the frame under a key and then drawn; shapes go straight to the canvas, while the
 * cable's moving pulse is handed to the frame's pulses.
 */
#include "ViewModels/Hero/MacInternals.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/BatteryModule.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/PowerPath.h"
#include "ViewModels/Hero/SystemPill.h"
#include "ViewModels/Shared/BadgeStyle.h"

namespace pelmox {
namespace {

constexpr double referenceWidth = 210;  // the Mac width at which the internals have scale 1
constexpr double cableFlowThreshold = 0.5;

using HeroPalette::byAppearance;

// Changes only the bytes a to z, whatever the locale, so the bytes of a multi-byte UTF-8 character
// pass through intact.
std::string uppercasedASCII(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

void drawModelName(HeroFrame& frame, CanvasPoint center, double fs) {
    static const Color color = HeroPalette::faded(HeroPalette::textPrimary(), 0.78);
    const std::string name = uppercasedASCII(displayName(frame.model));
    // The key names what the resolved text depends on: the words, the size and the appearance. A
    // font setting that begins to vary must be added, or an entry resolved for another setting
    // could be used.
    const std::string key = "model|" + name + "|" + keyNumber(fs) + "|" + keyFlag(frame.dark());
    const CanvasFont font{.pixelSize = 10 * fs, .weight = FontWeight::semibold, .tracking = 1.8 * fs};
    frame.text.drawCentered(name, frame.text.resolved(key, name, font, 400, 50), center, color);
}

void drawACPower(HeroFrame& frame, CanvasPoint center, double fs) {
    static const Color color = HeroPalette::faded(DashboardColors::electricBlue(), 0.8, 0.78);
    const std::string key = "acpower|" + keyNumber(fs) + "|" + keyFlag(frame.dark());
    const CanvasFont font{.pixelSize = 9 * fs, .weight = FontWeight::semibold, .tracking = 1.4 * fs};
    frame.text.drawCentered("AC POWER", frame.text.resolved(key, "AC POWER", font, 400, 50), center, color);
}

void drawThermalBadge(HeroFrame& frame, double cx, double yb, double fs) {
    const std::string& thermal = frame.display.thermalStateText;
    if (thermal == "Nominal") return;
    const Color& fill = frame.display.thermalStateColor;
    const std::string key = "thermal|" + thermal + "|" + keyNumber(fs) + "|" + fill.name();
    const CanvasFont font{.pixelSize = 10 * fs, .weight = FontWeight::semibold};
    const HeroTextEntry& entry = frame.text.resolved(key, thermal, font, 80 * fs, 18 * fs);
    const double tw = entry.width, th = entry.height;
    // The badge grows with its text: 4 × fs of padding on the left and right, 2 × fs above and
    // below.
    frame.canvas().fillPath(roundedRectPath({cx - tw / 2 - 4 * fs, yb - th / 2 - 2 * fs, tw + 8 * fs, th + 4 * fs}, 3),
                            fill, 1);
    frame.text.draw(thermal, entry, {cx - tw / 2, yb - th / 2, tw, th}, badgeForeground(fill));
}

}  // namespace

void drawInnerCable(HeroFrame& frame, CanvasPoint start, CanvasPoint end, double battW, const Color& color, double s) {
    static const Color bar = byAppearance("hero.innerCable.bar", {0, 0, 0, 0.1}, {0, 0, 0, 0.45});
    static const Color highlight = byAppearance("hero.innerCable.highlight", {1, 1, 1, 0.4}, {1, 1, 1, 0.06});
    Canvas& canvas = frame.canvas();
    const double k = 2 * s;
    const double cx = start.x, y0 = start.y, y1 = end.y;
    canvas.fillPath(roundedRectPath({cx - k / 2, y0, k, y1 - y0}, k / 2), bar, 1);
    canvas.fillPath(rectPath({cx - k / 2 + 0.2, y0 + 1, 0.4, y1 - y0 - 2}), highlight, 1);
    const double c = 3 * s;
    const Color cap = HeroPalette::faded(color, 0.8, 0.7);
    // Each cap reaches half a unit of `s` past its end of the cable, overlapping the part it plugs
    // into.
    canvas.fillPath(roundedRectPath({cx - c / 2, y0 - 0.5 * s, c, c}, 0.8), cap, 1);
    canvas.fillPath(roundedRectPath({cx - c / 2, y1 - c + 0.5 * s, c, c}, 0.8), cap, 1);
    // The bar and caps are already drawn, so a flow of exactly 0.5 W or less, or reduced motion,
    // leaves a still cable.
    if (frame.reduceMotion || std::abs(battW) <= cableFlowThreshold) return;
    frame.pulses.add({.segments = {{start, end}}, .color = color, .reversed = battW < 0, .phase = pulsePhase(start, end)});
}

void drawMacInternals(HeroFrame& frame, CanvasRect body, double sysW, double battPct, PowerPhase phase, double battW) {
    const double cx = body.x + body.width / 2;
    const double s = std::max(body.width / referenceWidth, 1.0);
    // Text grows about half as fast as lengths: a body 420 wide has s = 2 but fs = 1.55, and at
    // 210 or less both are 1.
    const double fs = 1 + 0.55 * (s - 1);
    drawModelName(frame, {cx, body.y + 18 * s}, fs);
    const Color& battCol = HeroPalette::macBatteryColor(battW, phase, battPct);
    const CanvasRect pill{cx - 30 * s, body.y + 34 * s, 60 * s, 46 * s};
    drawSystemPill(frame, pill, sysW, fs);
    const double pillBottom = pill.y + pill.height;
    double bottom = 0;
    // A laptop without its battery runs on mains like a desktop: no gauge reading 0 %.
    if (isLaptop(frame.model) && phase != PowerPhase::noBattery) {
        // At s = 1 and a body top of 0, the pill spans 34 to 80, the module 106 to 130, and the
        // badge is centred at 148.
        const CanvasRect module{cx - 42 * s, pillBottom + 26 * s, 84 * s, 24 * s};
        drawInnerCable(frame, {cx, pillBottom}, {cx, module.y}, battW, battCol, s);
        drawHorizontalBatteryModule(frame, module, battPct, phase, battCol, battW, fs);
        bottom = module.y + module.height;
    } else {
        // Centres the text where the middle of the 24-high module would be; the 50 below is that
        // module's 26 gap plus its height, so the badge keeps its place in both branches.
        drawACPower(frame, {cx, pillBottom + 26 * s + 12 * s}, fs);
        bottom = pillBottom + 50 * s;
    }
    drawThermalBadge(frame, cx, bottom + 18 * s, fs);
}

}  // namespace pelmox
