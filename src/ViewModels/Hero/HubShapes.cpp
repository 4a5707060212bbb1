/*
 * Draws the monitor and the dock as raised slabs with port slots, text and, for the monitor, a
 * stand. Both hold the requested port heights inside the body and return the centres of the slots
 * as actually drawn, so cables should start from the returned points rather than the requested
 * heights. The body and plate rectangles come from separate functions that the drawing itself
 * uses, so a caller can get the same geometry without drawing. In the monitor the ports are drawn
 * before the name, because the measured width of their labels decides how much room the name has.
 */
#include "ViewModels/Hero/HubShapes.h"

#include <algorithm>
#include <string>

#include "Models/Devices/DeviceTopology.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/MacBody.h"

namespace pelmox {
namespace {

constexpr double hubRadius = 6;
constexpr double hubNeckHeight = 10;
constexpr double hubFootHeight = 12;
constexpr double hubSlotWidth = 4;
constexpr double hubSlotHeight = 8;
constexpr double hubMeasureHeight = 50;

using HeroPalette::byAppearance;

RGBAColor hubGrey(double level) {
    return {level, level, level, 1};
}

// The warm hubGrey of the hubs' port labels and the dock's caption.
const Color& hubLabelColor() {
    static const Color color = byAppearance("hero.hub.label", {0.45, 0.40, 0.30, 0.7}, {0.92, 0.88, 0.78, 0.6});
    return color;
}

void hubDrawSlot(Canvas& canvas, double x, double cy) {
    // `cy` is the slot's centre while the rectangle starts at its top: a centre of 100 covers 96
    // to 104.
    drawPortSlot(canvas, {x, cy - hubSlotHeight / 2, hubSlotWidth, hubSlotHeight});
}

void hubDrawStand(Canvas& canvas, const CanvasRect& body) {
    static const Color footFill = byAppearance("hero.monitor.foot", hubGrey(0.68), hubGrey(0.10));
    static const Color footOutline = HeroPalette::faded(HeroPalette::shapeStroke(), 0.5);
    const double midX = body.x + body.width / 2, maxY = body.y + body.height;
    canvas.strokeLine({midX, maxY}, {midX, maxY + hubNeckHeight}, {.color = HeroPalette::shapeStroke(), .width = 3});
    // `x0` is the left end of the foot's base, 44 wide and centred under the neck. The top edge is
    // 34 wide, inset by 5 at each end. Neck and foot together take the 22 points that monitorBody
    // leaves free, so the two must change together.
    const double x0 = midX - 22, y0 = maxY + hubNeckHeight;
    CanvasPath foot;
    foot.moveTo({x0 + 5, y0});
    foot.lineTo({x0 + 39, y0});
    foot.lineTo({x0 + 44, y0 + hubFootHeight});
    foot.lineTo({x0, y0 + hubFootHeight});
    foot.close();
    canvas.fillPath(foot, footFill, 1);
    canvas.strokePath(foot, {.color = footOutline, .width = 0.5});
}

// The port slots and labels of a monitor; `labelInset` becomes the widest reach of a label
// from its edge.
std::vector<CanvasPoint> hubDrawMonitorPorts(HeroFrame& frame, const CanvasRect& body, std::string_view name,
                                             const std::vector<double>& portYs, double& labelInset) {
    Canvas& canvas = frame.canvas();
    std::vector<CanvasPoint> slots;
    labelInset = 0;
    const double minY = body.y, maxX = body.x + body.width, maxY = body.y + body.height;
    for (const double y : portYs) {
        const double cy = std::min(std::max(y, minY + 8), maxY - 26);
        hubDrawSlot(canvas, maxX - 6, cy);
        slots.push_back({maxX - 6 + hubSlotWidth / 2, cy});
        const CanvasRect label = frame.text.txt("USB-C", 8, FontWeight::regular, hubLabelColor(), {maxX - 11, cy},
                                                TextAnchor::trailing, std::nullopt, hubMeasureHeight);
        // The reach counts from the body's edge, not from the slot: a label starting 35 left of
        // the right edge gives 35.
        labelInset = std::max(labelInset, maxX - label.x);
    }
    const double midY = body.y + body.height / 2;
    hubDrawSlot(canvas, body.x + 2, midY);
    const std::string_view input = isKnown(detectExternalDisplay(name)) ? "TB3" : "USB-C";
    const CanvasRect label = frame.text.txt(input, 8, FontWeight::regular, hubLabelColor(), {body.x + 11, midY},
                                            TextAnchor::leading, std::nullopt, hubMeasureHeight);
    // The input label counts too, so the inset is set even for a monitor without downstream ports.
    labelInset = std::max(labelInset, label.x + label.width - body.x);
    return slots;
}

}  // namespace

CanvasRect monitorBody(CanvasRect rect) {
    return {rect.x, rect.y, rect.width, rect.height - hubNeckHeight - hubFootHeight};
}

std::vector<CanvasPoint> drawMonitor(HeroFrame& frame, CanvasRect rect, std::string_view name, const std::vector<double>& portYs,
                 bool isPowerSource, const std::optional<std::string>& adapterWatts) {
    static const Color chin = byAppearance("hero.monitor.chin", {0, 0, 0, 0.06}, {1, 1, 1, 0.05});
    static const Color nameColor = HeroPalette::faded(HeroPalette::textPrimary(), 0.8);
    static const Color wattColor = HeroPalette::faded(ThemeColors::blue(), 0.55, 0.7);
    Canvas& canvas = frame.canvas();
    const CanvasRect body = monitorBody(rect);
    const double minX = body.x, maxX = body.x + body.width, maxY = body.y + body.height;
    const double midX = body.x + body.width / 2, midY = body.y + body.height / 2;
    drawRaisedSlab(canvas, body, hubRadius, 6);
    canvas.strokeLine({minX + 10, maxY - 18}, {maxX - 10, maxY - 18}, {.color = chin, .width = 0.5});
    double labelInset = 0;
    std::vector<CanvasPoint> slots = hubDrawMonitorPorts(frame, body, name, portYs, labelInset);
    hubDrawStand(canvas, body);
    // The name keeps clear of the port labels on both edges, ending in "…" where it is longer.
    // A name too long at 12 points tries 10 before it is cut.
    const double nameRoom = std::max(40.0, std::min(rect.width - 20, rect.width - 2 * (labelInset + 4)));
    const CanvasFont regularName{.pixelSize = 12 * frame.text.textScale(), .weight = FontWeight::semibold};
    // The measured width depends on the name and the text scale, so the key carries both.
    const std::string key = "monitorname|" + std::string(name) + "|" + keyNumber(frame.text.textScale());
    // Measured with a limit of 400 rather than `nameRoom`, so that a name wider than the room
    // shows as wider.
    const bool fits = frame.text.resolved(key, name, regularName, 400, hubMeasureHeight).width <= nameRoom;
    frame.text.txt(name, fits ? 12 : 10, FontWeight::semibold, nameColor, {midX, isPowerSource ? midY - 12 : midY - 4},
                   TextAnchor::center, nameRoom, hubMeasureHeight);
    // The name is raised for a power source even when there is no wattage to show under it.
    if (isPowerSource && adapterWatts) {
        frame.text.txt(*adapterWatts, 11, FontWeight::semibold, wattColor, {midX, midY + 4}, TextAnchor::center,
                       std::nullopt, hubMeasureHeight);
    }
    return slots;
}

CanvasRect dockPlate(double lx, double rx, const std::vector<double>& slotYs, double rowH) {
    if (slotYs.empty()) return {};
    // The heights must run from top to bottom, as the first and last set the plate's extent. Slots
    // at 100, 140 and 180 with rows of 40 give a plate from 80 to 218; a single slot at 100 gives
    // 58, raised to 60.
    const double top = slotYs.front() - rowH / 2;
    return {lx, top, rx - lx, std::max(60.0, slotYs.back() + rowH / 2 - top + 18)};
}

std::vector<CanvasPoint> drawDockShape(HeroFrame& frame, double lx, double rx, const std::vector<double>& slotYs,
                                       PortLayout::Side side, double uplinkY, double rowH) {
    if (slotYs.empty()) return {};
    Canvas& canvas = frame.canvas();
    const CanvasRect plate = dockPlate(lx, rx, slotYs, rowH);
    const double minX = plate.x, maxX = plate.x + plate.width, minY = plate.y, maxY = plate.y + plate.height;
    drawRaisedSlab(canvas, plate, hubRadius, 6);
    const bool left = side == PortLayout::Side::left;
    // Applied to the uplink as well: on a plate starting at 80, an uplink asked for at 50 is drawn
    // at 88.
    const auto held = [&](double y) { return std::min(std::max(y, minY + 8), maxY - 8); };
    std::vector<CanvasPoint> slots;
    for (const double y : slotYs) {
        // A dock left of the Mac has its device slots on its left edge and the uplink on its
        // right; on the other side the two swap. The offsets 2 and 6 both leave 2 points between a
        // slot 4 wide and the edge.
        const double x = left ? minX + 2 : maxX - 6;
        hubDrawSlot(canvas, x, held(y));
        slots.push_back({x + hubSlotWidth / 2, held(y)});
    }
    hubDrawSlot(canvas, left ? maxX - 6 : minX + 2, held(uplinkY));
    frame.text.txt("Dock", 9, FontWeight::semibold, hubLabelColor(), {minX + plate.width / 2, minY + 12},
                   TextAnchor::center);
    return slots;
}

}  // namespace pelmox
