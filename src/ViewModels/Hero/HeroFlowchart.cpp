/*
 * Draws the hero's flowchart: the charger, the Mac, its displays and docks, and a cable, symbol
 * and name for each remaining device. One state object carries the frame through the steps.
 * Planning fills in ports, row heights and cable columns; the painting steps then add where each
 * monitor and dock landed, and the device rows read those places to find where their cables start.
 * The steps therefore have a fixed order, and within the rows a parent has to come before its
 * children, because a child starts from its parent's recorded symbol position and side. Scene
 * notes are written alongside the drawing.
 */
#include "ViewModels/Hero/HeroFlowchart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/FlowchartPorts.h"
#include "ViewModels/Hero/FlowchartRows.h"
#include "ViewModels/Hero/HeroAdapter.h"
#include "ViewModels/Hero/HeroDeviceText.h"
#include "ViewModels/Hero/HeroDeviceRules.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/HubChildren.h"
#include "ViewModels/Hero/HubShapes.h"
#include "ViewModels/Hero/MacBody.h"
#include "ViewModels/Hero/MacInternals.h"
#include "ViewModels/Hero/PortAssignment.h"
#include "ViewModels/Hero/PowerPath.h"
#include "ViewModels/Hero/RowAncestry.h"
#include "ViewModels/Hero/RowSelection.h"
#include "ViewModels/Hero/SpeedBadge.h"
#include "ViewModels/Hero/SystemPill.h"

namespace pelmox {
namespace {

// drawDeviceRows writes the same 38 out as a number when it makes room for a left dock, so the two
// have to change together.
constexpr double dockWidth = 38;
constexpr double chargerTurn = 8;  // from the charger's edge to its cable's vertical run
constexpr std::size_t labelChars = 24;

using Side = PortLayout::Side;

// The sizes of one frame, scaled down when even the Mac alone does not fit.
struct FlowSizes {
    // sizesFor fills this struct by position, so a field moved or inserted here shifts the values
    // after it without a compile error.
    double adW, macW, monitorW, cable, gap, t1;
    double cy, macX, macRight, macTop, macH;
};

// Everything the device rows read of the frame.
struct FlowState {
    HeroFrame& frame;
    const FlowchartFrameInputs& in;
    FlowSizes z;
    FlowchartPortMap ports;
    RowYMap columns;  // the vertical run of each device cable beside the Mac
    PortSideMap portSides;
    FlowchartRowLayout rows;
    MonitorMap monitors;
    DockMap docks;
    ChildOverrides overrides;
    SideByRow sides;
    RowYMap rowX;
};

// The static keeps the colour alive after the call, which drawMac relies on when it stores the
// address.
const Color& networkDotColor() {
    static const Color color = HeroPalette::stroke(1, 1);
    return color;
}

FlowSizes sizesFor(const FlowchartFrameInputs& in) {
    const FlowchartScale& scale = in.geometry.scale;
    const double room = in.size.width - 24;
    // With a canvas 424 wide the room is 400: an extent of 500 scales by 0.8, while one of 1000
    // would need 0.4 and stops at 0.5, so the drawing can then still be wider than its room.
    const double s = in.geometry.extent <= room ? 1 : std::max(0.5, room / in.geometry.extent);
    FlowSizes z{scale.adW * s,
                scale.macW * s,
                scale.monitorW * s,
                in.geometry.cableLength * s,
                scale.gap * s,
                scale.t1,
                in.size.height / 2,
                0,
                0,
                0,
                0};
    z.macX = in.dx + 40;
    // Slides the Mac aside for the charger. With a charger 60 wide and a cable of 100, its left
    // edge moves from dx + 40 at slide 0 to dx + 170 at slide 1. Power through a display draws no
    // charger here, so the Mac stays put.
    if (!in.power.powerViaDisplay) z.macX += (z.adW + 10 + z.cable - 40) * in.slide;
    z.macRight = z.macX + z.macW;
    // The minimum height takes effect for a Mac narrower than 250 points; at 210 the ratio would
    // give 142.8.
    z.macH = std::max(0.68 * z.macW, 170.0);
    z.macTop = z.cy - z.macH / 2;
    return z;
}

void drawCharger(FlowState& f, CanvasPoint chargingPort) {
    const auto& in = f.in;
    const auto& z = f.z;
    const double a = in.fade.adapter, b = in.fade.cable;
    // After unplugging, the charger is still drawn until both fades have run down to 0.01, so it
    // fades out instead of vanishing.
    if (in.power.powerViaDisplay || !(in.power.connected || a > 0.01 || b > 0.01)) return;
    HeroSceneRecord* record = f.frame.record;
    noteOwner(record, "charger");
    drawAdapter(f.frame, in.dx + z.adW / 2 + 10, z.cy, z.adW, z.adW / 2, a);
    noteBox(record, HeroSceneRecord::Kind::adapter, "charger", {in.dx + 10, z.cy - z.adW / 4, z.adW, z.adW / 2});
    if (b <= 0.02) return;
    const PowerPhase phase = f.frame.display.phase;
    const CanvasPoint p{in.dx + z.adW + 10 + 2, z.cy};
    // The cable grows with its fade: at b = 0.5 it ends halfway between the charger and the port.
    const CanvasPoint end{p.x + b * (chargingPort.x - p.x), p.y + b * (chargingPort.y - p.y)};
    // Its run turns next to the charger, outside every device cable's run beside the Mac.
    cable(f.frame, p, end, HeroPalette::faded(HeroPalette::powerInCableColor(phase), a * b),
          {.animated = true,
           .forcedMidX = std::min(p.x + chargerTurn, (p.x + end.x) / 2),
           .dotColor = HeroPalette::faded(HeroPalette::powerPillColor(phase), a * b)});
    // Noted from the port it plugs into, as every other cable.
    noteFromItsEnd(record);
    // The pill waits until the cable is 60% in and then fades over the rest: b = 0.8 gives q =
    // 0.5.
    const double q = std::clamp((b - 0.6) / 0.4, 0.0, 1.0);
    if (q <= 0.02) return;
    // Centred between the charger and the full cable's port, not the growing end, so the pill does
    // not move while the cable extends. It sits 18 points above the higher of the two ends.
    const CanvasRect pill = drawPowerPill(f.frame, chargerWattText(in.adapterActual, in.adapterWatts),
                                          {(p.x + chargingPort.x) / 2, std::min(z.cy, chargingPort.y) - 18},
                                          HeroPalette::faded(HeroPalette::powerPillColor(phase), a * b * q));
    noteBox(record, HeroSceneRecord::Kind::pill, "charger", pill);
}

// The Mac, its ports in use and their dots; fills the port table.
void drawMac(FlowState& f) {
    const auto& in = f.in;
    const auto& z = f.z;
    const PortLayout& layout = portLayout(f.frame.model);
    const CanvasRect body{z.macX, z.macTop, z.macW, z.macH};
    const MacPortCutout chargerPort = chargerCutout(layout, z.macTop, z.macH, in.power.plug().onUSBC);
    const double chargeY = chargerPort.y;
    const bool leftCharge = chargerPort.side == Side::left;
    const CanvasPoint chargingPort{leftCharge ? z.macX + 2 : z.macRight - 2, chargeY};
    // Drawn before the body, so the body is painted over the cable's end, which reaches 2 points
    // inside the Mac's edge.
    drawCharger(f, chargingPort);
    drawMacBody(f.frame.canvas(), f.frame.model, body);
    noteBox(f.frame.record, HeroSceneRecord::Kind::mac, "mac", body);
    drawMacInternals(f.frame, body, in.sysW, f.frame.display.batteryPercentageRaw, f.frame.display.phase, in.battW);

    const std::vector<std::int64_t> order = orderedPortIds(in.rows, in.power.adapter());
    std::vector<double> lit;
    for (const auto& [id, port] : f.ports) {
        lit.push_back(port.y);
        notePort(f.frame.record, portOwner(id), {port.side == Side::left ? body.x + 4 : body.x + body.width - 4, port.y});
    }
    const bool charger = in.power.connected && !in.power.powerViaDisplay;
    if (charger) {
        // The charger's port is not in the port table, so its height is added here to be lit with
        // the others.
        lit.push_back(chargeY);
        notePort(f.frame.record, "charger", {leftCharge ? body.x + 4 : body.x + body.width - 4, chargeY});
    }
    drawMacPorts(f.frame.text, layout, body, lit);

    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto found = f.ports.find(order[k]);
        const CanvasPoint at =
            found == f.ports.end() ? CanvasPoint{z.macRight - 2, z.cy} : CanvasPoint{found->second.x, found->second.y};
        bool displayHub = false, held = false, network = false;
        // Several top-level rows can share one port, so the flags gather what holds for at least
        // one of them. The colour is then chosen by rank: power through a display, a held device,
        // a network adapter, and blue for the rest.
        for (const HeroRow& row : in.rows) {
            if (row.depth != 0 || row.portId != order[k]) continue;
            displayHub = displayHub || row.isDisplayHub();
            held = held || isHeldDevice(row.node);
            network = network || isNetworkDevice(row.node);
        }
        const Color* color = &DashboardColors::electricBlue();
        if (in.power.powerViaDisplay && displayHub) {
            color = &HeroPalette::powerPillColor(f.frame.display.phase);
        } else if (held) {
            color = &ThemeColors::beige();
        } else if (network) {
            color = &networkDotColor();
        }
        drawConnectionDot(f.frame, at, *color, 0.8 * static_cast<double>(k));
    }
    if (charger) drawConnectionDot(f.frame, chargingPort, HeroPalette::powerPillColor(f.frame.display.phase), 4.1);
}

// Each drawn hub slot serves the children the rows gave its port.
void noteHubPorts(FlowState& f, const std::vector<CanvasPoint>& drawn, const std::vector<double>& slotYs,
                  const std::vector<std::size_t>& children) {
    // Without a scene record there is nothing to note, so the matching is skipped.
    if (!f.frame.record) return;
    for (const std::size_t child : children) {
        const double* y = f.rows.rowToPort.find(child);
        for (std::size_t j = 0; y && j < slotYs.size() && j < drawn.size(); ++j) {
            // Children and slots are paired by height, not by index. The half point of tolerance
            // absorbs rounding, and a child without an assigned port height gets no note.
            if (std::abs(slotYs[j] - *y) < 0.5) notePort(f.frame.record, "row:" + f.in.rows[child].node.id, drawn[j]);
        }
    }
}

MacEdges macEdges(const FlowState& f) {
    return {f.z.macX, f.z.macRight, f.z.macTop, f.z.macH, f.z.cy};
}

CableRoute reversedRoute(const CableRoute& route) {
    CableRoute reversed;
    // Both the order and the direction of the segments turn round: A to B, B to C becomes C to B,
    // B to A, so the route stays connected.
    for (auto it = route.rbegin(); it != route.rend(); ++it) reversed.push_back({it->to, it->from});
    return reversed;
}

std::optional<FlowchartPort> portOf(const FlowState& f, std::int64_t portId) {
    const auto found = f.ports.find(portId);
    if (found == f.ports.end()) return std::nullopt;
    return found->second;
}

void drawMonitors(FlowState& f) {
    const auto& in = f.in;
    const auto& z = f.z;
    const double S = in.constants.S;
    const PowerPhase phase = f.frame.display.phase;
    for (std::size_t index = 0; index < in.rows.size(); ++index) {
        const HeroRow& row = in.rows[index];
        const auto found = f.rows.displays.find(row.node.id);
        // A display for which the row layout holds no slots is skipped here, and so gets no
        // placement in `monitors` either.
        if (!row.isDisplayHub() || found == f.rows.displays.end()) continue;
        const DisplaySlots& slots = found->second;
        const double first = slots.slotYs.empty() ? z.cy : slots.slotYs.front();
        const double last = slots.slotYs.empty() ? z.cy : slots.slotYs.back();
        // The height covers the slots plus one row pitch and 52 more. With a pitch of 40 and slots
        // at 100 and 180 that is 172, of which 150 is screen.
        const double h = std::max(120.0, (last - first) + S + 52);
        const double hs = h - 22;
        // The screen, not the whole rectangle, is centred on the Mac's middle; the last 22 points
        // hang below it. Each level of nesting shifts the monitor 16 points to the right.
        const CanvasRect rect{z.macRight + z.cable + 16 * static_cast<double>(row.depth), z.cy - hs / 2, z.monitorW, h};
        const bool source = in.power.powerViaDisplay;
        std::optional<std::string> caption;
        if (source && in.adapterWatts) caption = std::to_string(*in.adapterWatts) + "W rated";
        const std::vector<CanvasPoint> drawnSlots = drawMonitor(f.frame, rect, row.node.name, slots.slotYs, source, caption);
        noteBox(f.frame.record, HeroSceneRecord::Kind::monitor, row.node.id, rect);
        noteHubPorts(f, drawnSlots, slots.slotYs, slots.directChildRowIdxs);
        const MonitorPlacement placed{rect.x, z.cy, rect.x + rect.width, rect.y, rect.y + hs, slots.slotYs, row.depth};
        // Kept for the later steps: the children's placement and the device rows look the monitor
        // up here by its id.
        f.monitors[row.node.id] = placed;
        for (std::size_t j = 0; j < slots.directChildRowIdxs.size(); ++j) {
            const std::size_t child = slots.directChildRowIdxs[j];
            const double* y = f.rows.rowY.find(child);
            const double dotY = y ? *y : slots.slotYs[std::min(j, slots.slotYs.size() - 1)];
            drawConnectionDot(f.frame, {placed.rx - 2, dotY}, deviceDotColor(in.rows[child].node),
                              0.8 * static_cast<double>(j) + 2.0);
        }
        const Color& pill = HeroPalette::powerPillColor(phase);
        drawConnectionDot(f.frame, {placed.lx + 2, z.cy}, source ? pill : DashboardColors::electricBlue(), 3.3);
        // A display nested below another device has no port of its own on the Mac, so its drawing
        // ends here, without a cable to the Mac.
        const auto port = row.depth == 0 ? portOf(f, row.portId) : std::nullopt;
        if (!port) continue;
        // A cable that wraps leaves from the Mac's left edge and is led round the body to the
        // monitor on the right.
        const CanvasPoint mac{port->wraps() ? z.macX : z.macRight, port->y}, input{placed.lx, z.cy};
        std::optional<CableRoute> around;
        if (port->wraps()) around = aroundTheMac(mac, input, macEdges(f));
        noteOwner(f.frame.record, portOwner(row.portId));
        if (!source) {
            cable(f.frame, mac, input, HeroPalette::cableColor(), {.animated = true, .customSegs = around});
            continue;
        }
        // The route was built from the Mac to the monitor, but power flows the other way, and the
        // cable below is given its ends in that order.
        if (around) around = reversedRoute(*around);
        cable(f.frame, input, mac, HeroPalette::powerInCableColor(phase),
              {.animated = true, .dotColor = pill, .customSegs = around});
        noteFromItsEnd(f.frame.record);
        const CanvasRect wattPill = drawPowerPill(f.frame, chargerWattText(in.adapterActual, in.adapterWatts),
                                                  {(input.x + mac.x) / 2, (input.y + mac.y) / 2}, std::nullopt);
        noteBox(f.frame.record, HeroSceneRecord::Kind::pill, row.node.id, wattPill);
    }
}

void drawDocks(FlowState& f) {
    const auto& z = f.z;
    for (const auto& [id, hub] : f.rows.hubs) {
        const bool right = hub.side == Side::right;
        // With the Mac's left edge at 300 and a cable of 100, a left dock spans 162 to 200,
        // leaving exactly one cable length between them.
        const double lx = right ? z.macRight + z.cable : z.macX - z.cable - dockWidth;
        const double rx = lx + dockWidth;
        const auto port = portOf(f, hub.portId);
        // A dock whose cable runs around the Mac meets it at the middle.
        const double uplinkY = port && !port->wraps() ? port->y : z.cy;
        const std::vector<CanvasPoint> drawnSlots =
            drawDockShape(f.frame, lx, rx, hub.slotYs, hub.side, uplinkY, f.in.constants.S);
        noteBox(f.frame.record, HeroSceneRecord::Kind::dock, id, dockPlate(lx, rx, hub.slotYs, f.in.constants.S));
        noteHubPorts(f, drawnSlots, hub.slotYs, hub.directChildRowIdxs);
        // Later steps use this map both to place the dock's children and to tell that its row has
        // already been drawn.
        f.docks[id] = {lx, rx, z.cy, hub.slotYs, hub.side, hub.portId};
        noteOwner(f.frame.record, portOwner(hub.portId));
        // A dock whose port is not in the table still gets its plate and slot dots, but no cable
        // to the Mac.
        if (port) {
            // The cable meets the side of the plate that faces the Mac, 2 points inside it; the
            // slot dots below go on the opposite side.
            const CanvasPoint plateEnd{right ? lx + 2 : rx - 2, uplinkY};
            const CanvasPoint from{port->x, port->y};
            cable(f.frame, from, plateEnd, HeroPalette::cableColor(),
                  {.customSegs = port->wraps() ? std::optional(aroundTheMac(from, plateEnd, macEdges(f))) : std::nullopt});
            drawConnectionDot(f.frame, plateEnd, DashboardColors::electricBlue(), 3.3);
        }
        for (std::size_t k = 0; k < hub.slotYs.size(); ++k) {
            // There can be more slots than children; the spare ones get the plain blue dot.
            const Color& color = k < hub.directChildRowIdxs.size()
                                     ? deviceDotColor(f.in.rows[hub.directChildRowIdxs[k]].node)
                                     : DashboardColors::electricBlue();
            drawConnectionDot(f.frame, {right ? rx - 2 : lx + 2, hub.slotYs[k]}, color,
                              0.7 * static_cast<double>(k) + 5);
        }
    }
}

// Devices below a display, and then every dock's, spread around their hub.
void placeHubChildren(FlowState& f) {
    // When this test fails no overrides are made, not even for docks, and drawDeviceRow places the
    // docks' children one by one.
    if (!hasRowUnderDisplay(f.in.rows)) return;
    const HubChildRoom room{.canvas = f.in.size, .childSpacing = 100, .rowToPort = f.rows.rowToPort};
    const double S = f.in.constants.S;
    for (const auto& [id, monitor] : f.monitors) {
        const auto slots = f.rows.displays.find(id);
        if (slots == f.rows.displays.end()) continue;
        placeChildrenAroundHub(slots->second.directChildRowIdxs,
                               {(monitor.lx + monitor.rx) / 2, monitor.screenTopY, monitor.screenBottomY,
                                monitor.portYs, monitor.rx - 2, monitor.rx, 1},
                               room, f.overrides);
    }
    for (const auto& [id, dock] : f.docks) {
        const auto slots = f.rows.hubs.find(id);
        if (slots == f.rows.hubs.end()) continue;
        const double first = dock.slotYs.empty() ? dock.cy : dock.slotYs.front();
        const double last = dock.slotYs.empty() ? dock.cy : dock.slotYs.back();
        const bool right = dock.side == Side::right;
        placeChildrenAroundHub(slots->second.directChildRowIdxs,
                               {(dock.lx + dock.rx) / 2, first - S / 2, last + S / 2 + 18, dock.slotYs,
                                right ? dock.rx - 2 : dock.lx + 2, right ? dock.rx : dock.lx, right ? 1.0 : -1.0},
                               room, f.overrides);
    }
}

// The top-level ancestor of the row is a dock: its cables do not pulse.
bool underDock(const FlowState& f, std::size_t index) {
    return dockAncestorId(f.in.rows[index].depth, index, f.in.rows, f.docks).has_value();
}

CableOptions rowCable(const FlowState& f, std::size_t index) {
    const DeviceNode& node = f.in.rows[index].node;
    return {.animated = !underDock(f, index),
            .reversed = isNetworkDevice(node),
            .dotColor = isHeldDevice(node) ? std::optional<Color>(ThemeColors::beige()) : std::nullopt};
}

void drawDeviceRow(FlowState& f, std::size_t index, double rightCol, double leftCol) {
    const auto& in = f.in;
    const auto& z = f.z;
    const HeroRow& row = in.rows[index];
    const DeviceNode& node = row.node;
    const double S = in.constants.S;
    const double* rowY = f.rows.rowY.find(index);
    const double y = rowY ? *rowY : z.cy;
    const std::optional<std::string> dockId = dockAncestorId(row.depth, index, in.rows, f.docks);
    Side side = sideForRow(in.rows, index, dockId, {f.monitors, f.docks, f.sides, f.portSides});
    Color color = deviceCableColor(node);
    std::optional<CanvasPoint> start;
    std::optional<double> forcedMid;
    const auto parentDisplay = row.parentDisp ? f.monitors.find(*row.parentDisp) : f.monitors.end();
    const auto parent = findParentRowIdx(in.rows, index);
    std::string owner = "nested:" + node.id;
    std::optional<CanvasPoint> dropFrom;
    // The branches run from the nearest known origin outward, and the first match wins: a
    // monitor's port, a dock's slot, the parent device's symbol, the Mac's own port. A row that
    // matches none falls back to the side columns further down.
    if (parentDisplay != f.monitors.end() && row.depth == parentDisplay->second.depth + 1) {
        start = CanvasPoint{parentDisplay->second.rx + 2, y};
        side = Side::right;
        owner = "row:" + node.id;
    } else if (row.depth == 1 && dockId && f.docks.count(*dockId)) {
        const DockPos& dock = f.docks.at(*dockId);
        start = CanvasPoint{dock.side == Side::left ? dock.lx + 2 : dock.rx - 2, y};
        owner = "row:" + node.id;
    } else if (parent && f.rows.rowY.contains(*parent) && f.rowX.contains(*parent)) {
        const double parentX = *f.rowX.find(*parent), parentY = *f.rows.rowY.find(*parent);
        start = CanvasPoint{parentX + (side == Side::right ? 8 : -8), parentY};
        if (!isHeldDevice(node)) color = HeroPalette::faded(HeroPalette::cableColor(), 0.6);
        // On the left, where the charger leaves no room for another cable's length, a device
        // below its parent hangs straight under it.
        if (side == Side::left && y > parentY) dropFrom = CanvasPoint{parentX, parentY};
    } else if (const auto port = row.depth == 0 ? portOf(f, row.portId) : std::nullopt) {
        start = CanvasPoint{port->x + (side == Side::right ? 2 : -2), port->y};
        owner = portOwner(row.portId);
        if (const double* column = f.columns.find(index)) {
            forcedMid = *column;
        } else if (side == Side::right) {
            const auto edges = monitorLeftEdges(monitorsRightOf(f.monitors, start->x));
            // Without a planned column, the cable turns at the left edge of the nearest monitor to
            // the right, so its vertical run does not cross a screen.
            if (!edges.empty()) forcedMid = *std::min_element(edges.begin(), edges.end());
        } else {
            forcedMid = z.macX - 20;
        }
    }
    if (!start) {
        const double depth = static_cast<double>(row.depth) * S;
        // Deeper rows start further out: at depth 2 with a pitch of 40 the start is rightCol + 20,
        // or leftCol - 20 on the left.
        start = side == Side::left ? CanvasPoint{leftCol - depth + 60, y} : CanvasPoint{rightCol + depth - 60, y};
    }
    // Stored for the rows that follow, as sideForRow is given this map when it settles a
    // descendant's side.
    f.sides.set(index, side);
    const bool right = side == Side::right;
    CanvasPoint end{start->x + (right ? z.cable : -z.cable), y};
    double iconX = end.x + (right ? 10 : -10);
    CableOptions options = rowCable(f, index);
    options.forcedMidX = forcedMid;
    if (dropFrom) {
        // The 10 points at each end keep the line clear of both symbols: a parent at 100 and a
        // child at 140 are joined from 110 to 130.
        start = CanvasPoint{dropFrom->x, dropFrom->y + 10};
        end = CanvasPoint{dropFrom->x, y - 10};
        iconX = dropFrom->x;
        options.customSegs = CableRoute{{*start, end}};
    }
    // Has to come after the drop above, which moves the symbol under its parent; the row's own
    // children start from this position.
    f.rowX.set(index, iconX);
    HeroSceneRecord* record = f.frame.record;
    noteOwner(record, owner);
    cable(f.frame, *start, end, color, options);
    // Painted after the cable, so the pill lies on top of its middle.
    if (isHeldDevice(node)) {
        const CanvasPoint mid{(start->x + end.x) / 2, (start->y + end.y) / 2};
        noteBox(record, HeroSceneRecord::Kind::pill, node.id,
                f.frame.text.drawDevicePill("Hold", mid.x, mid.y, false, true, true));
    }
    noteBox(record, HeroSceneRecord::Kind::icon, node.id,
            f.frame.text.drawIcon(sfSymbolForUSBDevice(node), {iconX, y}, 15, deviceIconColor(node)));
    double labelX = iconX + (right ? 20 : -20);
    const TextAnchor anchor = right ? TextAnchor::leading : TextAnchor::trailing;
    // Below this threshold the speed badge is shown, and the name moves outward by the badge's
    // width plus 10. From 0.6 on the name takes the badge's place.
    if (z.t1 < 0.6) {
        const double badge = drawSpeedBadge(f.frame.text, node, labelX, y, anchor);
        noteBox(record, HeroSceneRecord::Kind::label, node.id, {right ? labelX : labelX - badge, y - 9, badge, 18});
        labelX += right ? badge + 10 : -(badge + 10);
    }
    // Within the canvas even where its room is narrower than the 40 points a name is given.
    const double maxW = right ? std::min(std::max(40.0, in.size.width - 28 - labelX), in.size.width - 4 - labelX)
                              : std::min(std::max(40.0, labelX - 12), labelX - 4);
    noteBox(record, HeroSceneRecord::Kind::label, node.id,
            f.frame.text.txt(truncate(abbreviate(node.name), labelChars), 13, FontWeight::regular,
                             node.isHub() ? HeroPalette::textSecondary() : HeroPalette::textPrimary(), {labelX, y},
                             anchor, maxW, 18));
}

void drawDeviceRows(FlowState& f) {
    const auto& z = f.z;
    const double R = f.monitors.empty() ? z.macRight : f.monitors.begin()->second.rx;
    // These columns serve as a fallback for rows with no known origin. The right one stays at
    // least 172 points from the canvas edge to leave room for a name.
    const double rightCol = std::min(z.gap + R, f.in.size.width - 12 - 160);
    const double leftCol = z.macX - z.gap - (hasLeftDock(f.docks) ? z.cable + 38 : 0);
    for (std::size_t index = 0; index < f.in.rows.size(); ++index) {
        const HeroRow& row = f.in.rows[index];
        // Displays and docks were painted by the earlier steps; drawing them again here would add
        // a second symbol and name.
        if (row.isDisplayHub() || f.docks.count(row.node.id)) continue;
        if (const VChildOverride* placed = f.overrides.find(index)) {
            const std::string name = abbreviate(row.node.name);
            noteOwner(f.frame.record, "row:" + row.node.id);
            drawHubChild(f.frame, *placed, row.node,
                         {.symbol = sfSymbolForUSBDevice(row.node),
                          .name = name,
                          .cableColor = deviceCableColor(row.node),
                          .cable = rowCable(f, index)});
            // Position and side are recorded for placed children too, so that devices nested below
            // them can find their parent.
            f.rowX.set(index, placed->iconX);
            const auto dockId = dockAncestorId(row.depth, index, f.in.rows, f.docks);
            f.sides.set(index, sideForRow(f.in.rows, index, dockId, {f.monitors, f.docks, f.sides, f.portSides}));
            continue;
        }
        drawDeviceRow(f, index, rightCol, leftCol);
    }
}

}  // namespace

void drawFlowchart(HeroFrame& frame, const FlowchartFrameInputs& in) {
    // Filled by position: the frame, the inputs and the sizes come first, and the empty maps
    // follow in the order FlowState declares them. The first two are references, so both must
    // outlive this call.
    FlowState f{frame, in, sizesFor(in), {}, {}, {}, {}, {}, {}, {}, {}, {}};
    const PortLayout& layout = portLayout(frame.model);
    const MacEdges mac = macEdges(f);
    f.ports = planFlowchartPorts(in.rows, layout, in.power.plug(), mac);
    f.portSides = drawnSides(f.ports);
    // Taken before matchCutoutsToRows gets the ports to change, because the row layout needs the
    // heights as first planned.
    const PortYMap cutouts = cutoutHeights(f.ports);
    std::optional<ChargerBeside> charger;
    if (in.power.adapter()) charger.emplace(chargerCutout(layout, mac.top, mac.height, in.power.chargerOnUSBC).y, cutouts);
    f.rows = layoutFlowchartRows(in.rows, f.z.cy, in.constants.S, f.portSides, charger);
    // Needs the finished row heights, and has to run before the columns and the painting, which
    // read the ports' heights.
    matchCutoutsToRows(f.ports, in.rows, f.rows, f.z.cy);
    f.columns = sideColumns(in.rows, f.ports, f.rows, mac);
    // The Mac goes first, then monitors and docks, whose places the last two steps look up.
    // Swapping them would leave the device rows without those origins and send them to the
    // fallback columns.
    drawMac(f);
    drawMonitors(f);
    drawDocks(f);
    placeHubChildren(f);
    drawDeviceRows(f);
}

}  // namespace pelmox
