/*
 * Computes the whole layout first, as plain geometry without a canvas, then draws from it. The
 * charger, cable and pill come before the Mac, whose body covers the cable's last points; ports
 * and the connection dot follow on top of it, and the list comes last. Along the way the pieces
 * are noted in the frame's scene record under the same rectangles and points they are drawn with.
 */
#include "ViewModels/Hero/DeviceListLayout.h"

#include <algorithm>
#include <string>

#include "ViewModels/Hero/ConnectedDeviceList.h"
#include "ViewModels/Hero/HeroAdapter.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/MacBody.h"
#include "ViewModels/Hero/MacInternals.h"
#include "ViewModels/Hero/PortAssignment.h"
#include "ViewModels/Hero/PowerPath.h"
#include "ViewModels/Hero/SystemPill.h"

namespace pelmox {
namespace {

constexpr double sideMargin = 28;
constexpr double adapterGap = 36;
constexpr double listGap = 18;
constexpr double captionBlock = 22;
constexpr double minColumn = 300;

}  // namespace

DeviceListGeometry deviceListGeometry(CanvasSize size, std::size_t rowCount, bool adapterShown,
                                      const PortLayout& layout, const HeroConstants& constants, bool chargerOnUSBC) {
    const double W = size.width, H = size.height;
    DeviceListGeometry g;
    g.adapterShown = adapterShown;
    g.adW = adapterShown ? std::min(0.16 * W, 64.0) : 0;
    g.gap = adapterShown ? adapterGap : 0;
    // The Mac takes its preferred width unless margins, charger and gap leave less. On a canvas
    // 600 wide with the charger shown, 600 - 56 - 64 - 36 = 444 is available. The floor of 180
    // wins over the canvas, and the clip when drawing cuts what sticks out.
    const double mW = std::max(180.0, std::min(constants.macW, W - 2 * sideMargin - g.adW - g.gap));
    const double mH = std::max(170.0, 0.68 * mW);
    const double listH = constants.listRowH * static_cast<double>(rowCount);
    // A long list would push the centred block above the canvas; the floor keeps the Mac's top at
    // 20 and lets the list run off the bottom instead.
    const double mY = std::max(20.0, (H - (listH + mH + listGap + captionBlock)) / 2);
    // At least 300 wide where the canvas allows, so that list rows stay readable under a small
    // Mac. With a Mac of 320 and the charger, the column is 64 + 36 + 320 = 420, starting at 90 on
    // a canvas 600 wide.
    g.columnWidth = std::min(W - 2 * sideMargin, std::max(minColumn, g.adW + g.gap + mW));
    g.columnLeft = std::max(sideMargin, (W - g.columnWidth) / 2);
    g.mac = {g.columnLeft + g.adW + g.gap, mY, mW, mH};
    // Needs the Mac's final top and height, because the port's y is used below as a canvas
    // coordinate.
    const MacPortCutout port = chargerCutout(layout, mY, mH, chargerOnUSBC);
    const bool left = port.side == PortLayout::Side::left;
    g.chargingPort = {left ? g.mac.x + 2 : g.mac.x + mW - 2, port.y};
    g.listTop = mY + mH + listGap;
    return g;
}

void drawMacWithDeviceList(HeroFrame& frame, const DeviceListInputs& in) {
    const PortLayout& layout = portLayout(frame.model);
    const DeviceListGeometry g =
        deviceListGeometry(in.size, in.rows.size(), in.power.adapter(), layout, in.constants, in.power.plug().onUSBC);
    const PowerPhase phase = frame.display.phase;
    const Color& pill = HeroPalette::powerPillColor(phase);
    Canvas& canvas = frame.canvas();
    canvas.saveState();
    // Rows are not counted against the height, so this clip is what ends a list that is too long.
    canvas.clipToRect({0, 0, in.size.width, in.size.height});
    HeroSceneRecord* record = frame.record;
    using Kind = HeroSceneRecord::Kind;
    if (g.adapterShown) {
        const CanvasPoint centre = g.adapterCentre();
        drawAdapter(frame, centre.x, centre.y, g.adW, g.adW / 2);
        noteBox(record, Kind::adapter, "charger", {centre.x - g.adW / 2, centre.y - g.adW / 4, g.adW, g.adW / 2});
        noteOwner(record, "charger");
        // Noted from the port it plugs into.
        cable(frame, g.cableStart(), g.chargingPort, HeroPalette::powerInCableColor(phase),
              {.animated = true, .dotColor = pill});
        noteFromItsEnd(record);
        notePort(record, "charger", g.chargingPort);
        const std::string watts = chargerWattText(in.adapterActual, in.adapterWatts);
        // The pill's place depends on its size, so it is measured first; both calls must get the
        // same text.
        noteBox(record, Kind::pill, "charger",
                drawPowerPill(frame, watts, g.pillCentre(powerPillSize(frame, watts)), std::nullopt));
    }
    drawMacBody(canvas, frame.model, g.mac);
    noteBox(record, Kind::mac, "mac", g.mac);
    drawMacInternals(frame, g.mac, in.sysW, frame.display.batteryPercentageRaw, phase, in.battW);
    if (g.adapterShown) {
        // Ports are drawn after the body, which would otherwise hide them, and just when a cable
        // arrives at one.
        drawMacPorts(frame.text, layout, g.mac, {g.chargingPort.y});
        drawConnectionDot(frame, g.chargingPort, pill, 4.1);
    }
    drawConnectedDeviceList(frame, in.rows, g.columnLeft, g.columnLeft + g.columnWidth, g.listTop,
                            in.constants.listRowH);
    canvas.restoreState();
}

}  // namespace pelmox
