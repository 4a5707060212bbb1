#include "ViewModels/Hero/VerticalCompact.h"

#include <algorithm>
#include <string>

#include "ViewModels/Hero/HeroAdapter.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/MacBody.h"
#include "ViewModels/Hero/MacInternals.h"
#include "ViewModels/Hero/PowerPath.h"
#include "ViewModels/Hero/SystemPill.h"

namespace pelmox {
namespace {

constexpr double compactGap = 42;      // between the charger and the Mac
constexpr double compactSideRun = 28;  // from the Mac's edge to the cable's side run

}  // namespace

void drawVerticalCompact(HeroFrame& frame, CanvasSize size, double sysW, double battW,
                         std::optional<double> adapterActual, std::optional<std::int64_t> adapterWatts, double macW) {
    const double W = size.width, H = size.height;
    const double mW = std::min(macW, std::max(200.0, W - 40));
    const double mH = std::max(170.0, 0.68 * mW);
    const double aW = std::min(0.42 * mW, 72.0), aH = aW / 2;
    const double top = std::max(12.0, (H - (mH + aH + compactGap)) / 2);
    const CanvasRect mac{W / 2 - mW / 2, top + aH + compactGap, mW, mH};
    const PortLayout& layout = portLayout(frame.model);
    const bool left = layout.chargingPortSide() == PortLayout::Side::left;
    const double pY = mac.y + layout.chargingPortPosition() * mH;
    const double pX = left ? mac.x + 2 : mac.x + mW - 2;
    const double cX = left ? mac.x - compactSideRun : mac.x + mW + compactSideRun;
    const double y0 = top + aH + 2, y1 = y0 + 16;
    const PowerPhase phase = frame.display.phase;
    const Color& pill = HeroPalette::powerPillColor(phase);

    Canvas& canvas = frame.canvas();
    canvas.saveState();
    canvas.clipToRect({0, 0, W, H});
    using Kind = HeroSceneRecord::Kind;
    drawAdapter(frame, W / 2, top + aH / 2, aW, aH);
    noteBox(frame.record, Kind::adapter, "charger", {W / 2 - aW / 2, top, aW, aH});
    const CableRoute route{
        {{W / 2, y0}, {W / 2, y1}}, {{W / 2, y1}, {cX, y1}}, {{cX, y1}, {cX, pY}}, {{cX, pY}, {pX, pY}}};
    noteOwner(frame.record, "charger");
    cable(frame, {W / 2, y0}, {pX, pY}, HeroPalette::powerInCableColor(phase),
          {.animated = true, .dotColor = pill, .customSegs = route});
    // Noted from the port it plugs into.
    if (frame.record) std::reverse(frame.record->wires.back().points.begin(), frame.record->wires.back().points.end());
    notePort(frame.record, "charger", {pX, pY});
    noteBox(frame.record, Kind::pill, "charger",
            drawPowerPill(frame, chargerWattText(adapterActual, adapterWatts), {cX, (y1 + pY) / 2}, std::nullopt));
    drawMacBody(canvas, frame.model, mac);
    noteBox(frame.record, Kind::mac, "mac", mac);
    drawMacInternals(frame, mac, sysW, frame.display.batteryPercentageRaw, phase, battW);
    drawMacPorts(frame.text, layout, mac, {pY});
    drawConnectionDot(frame, {pX, pY}, pill, 0);
    canvas.restoreState();
}

}  // namespace pelmox
