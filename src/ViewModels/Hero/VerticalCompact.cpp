#include "ViewModels/Hero/VerticalCompact.h"

#include <algorithm>
#include <string>

#include "ViewModels/Hero/HeroAdapter.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/MacBody.h"
#include "ViewModels/Hero/MacInternals.h"
#include "ViewModels/Hero/PortAssignment.h"
#include "ViewModels/Hero/PowerPath.h"
#include "ViewModels/Hero/SystemPill.h"

namespace pelmox {
namespace {

constexpr double compactGap = 42;      // between the charger and the Mac
constexpr double compactSideRun = 28;  // from the Mac's edge to the cable's side run

}  // namespace

void drawVerticalCompact(HeroFrame& frame, CanvasSize size, double sysW, double battW,
                         std::optional<double> adapterActual, std::optional<std::int64_t> adapterWatts, double macW,
                         bool chargerOnUSBC) {
    const double W = size.width, H = size.height;
    const PortLayout& layout = portLayout(frame.model);
    const bool left = chargerCutout(layout, 0, 1, chargerOnUSBC).side == PortLayout::Side::left;
    // The side run and its wattage pill stay on the canvas: the Mac moves away from the
    // charging side, and narrows (to 180 at least) where the canvas is narrower still.
    const std::string watts = chargerWattText(adapterActual, adapterWatts);
    const double room = compactSideRun + powerPillSize(frame, watts).width / 2 + 2;
    const double mW = std::max(180.0, std::min({macW, std::max(200.0, W - 40), W - room - 4}));
    const double mH = std::max(170.0, 0.68 * mW);
    const double aW = std::min(0.42 * mW, 72.0), aH = aW / 2;
    const double top = std::max(12.0, (H - (mH + aH + compactGap)) / 2);
    const double centred = W / 2 - mW / 2;
    const double macX = left ? std::max(centred, room) : std::min(centred, W - room - mW);
    const CanvasRect mac{macX, top + aH + compactGap, mW, mH};
    const double ax = macX + mW / 2;  // the charger stands over the Mac
    const double pY = chargerCutout(layout, mac.y, mH, chargerOnUSBC).y;
    const double pX = left ? mac.x + 2 : mac.x + mW - 2;
    const double cX = left ? mac.x - compactSideRun : mac.x + mW + compactSideRun;
    const double y0 = top + aH + 2, y1 = y0 + 16;
    const PowerPhase phase = frame.display.phase;
    const Color& pill = HeroPalette::powerPillColor(phase);

    Canvas& canvas = frame.canvas();
    canvas.saveState();
    canvas.clipToRect({0, 0, W, H});
    using Kind = HeroSceneRecord::Kind;
    drawAdapter(frame, ax, top + aH / 2, aW, aH);
    noteBox(frame.record, Kind::adapter, "charger", {ax - aW / 2, top, aW, aH});
    const CableRoute route{
        {{ax, y0}, {ax, y1}}, {{ax, y1}, {cX, y1}}, {{cX, y1}, {cX, pY}}, {{cX, pY}, {pX, pY}}};
    noteOwner(frame.record, "charger");
    cable(frame, {ax, y0}, {pX, pY}, HeroPalette::powerInCableColor(phase),
          {.animated = true, .dotColor = pill, .customSegs = route});
    // Noted from the port it plugs into.
    noteFromItsEnd(frame.record);
    notePort(frame.record, "charger", {pX, pY});
    noteBox(frame.record, Kind::pill, "charger", drawPowerPill(frame, watts, {cX, (y1 + pY) / 2}, std::nullopt));
    drawMacBody(canvas, frame.model, mac);
    noteBox(frame.record, Kind::mac, "mac", mac);
    drawMacInternals(frame, mac, sysW, frame.display.batteryPercentageRaw, phase, battW);
    drawMacPorts(frame.text, layout, mac, {pY});
    drawConnectionDot(frame, {pX, pY}, pill, 0);
    canvas.restoreState();
}

}  // namespace pelmox
