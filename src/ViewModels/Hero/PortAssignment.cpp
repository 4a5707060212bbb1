/*
 * Decides which of the Mac's USB-C ports each chain of devices hangs on, and on which side it is
 * drawn. Cutouts are listed, the charger's is taken out, the port ids are put in order of
 * priority, and the two lists are paired by index, so the order of either list changes the
 * picture. The side maps reduce that pairing to left or right, and the drawn map then moves some
 * chains to the right. Nothing is kept between calls.
 */
#include "ViewModels/Hero/PortAssignment.h"

#include <algorithm>
#include <cmath>

namespace pelmox {
namespace {

void appendUSBCCutouts(std::vector<MacPortCutout>& cutouts, const std::vector<PortSpec>& ports,
                       PortLayout::Side side, double y0, double h) {
    for (const PortSpec& port : ports) {
        if (port.kind == PortSpec::Kind::usbC) cutouts.push_back({y0 + h * port.position, side});
    }
}

bool onPortOfDisplayHub(const HeroRows& rows, std::int64_t port) {
    return std::any_of(rows.begin(), rows.end(), [&](const HeroRow& row) {
        return row.depth == 0 && row.portId == port && row.isDisplayHub();
    });
}

bool onPortOfDock(const HeroRows& rows, std::int64_t port) {
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].depth == 0 && rows[index].portId == port && isDock(rows, index)) return true;
    }
    return false;
}

}  // namespace

std::vector<MacPortCutout> macPortCutouts(const PortLayout& layout, double y0, double h, double cy) {
    std::vector<MacPortCutout> cutouts;
    appendUSBCCutouts(cutouts, layout.right, PortLayout::Side::right, y0, h);
    appendUSBCCutouts(cutouts, layout.left, PortLayout::Side::left, y0, h);
    // Keeps the list from being empty, so that every device port can be given a cutout.
    if (cutouts.empty()) cutouts.push_back({cy, PortLayout::Side::right});
    return cutouts;
}

MacPortCutout chargerCutout(const PortLayout& layout, double y0, double h, bool onUSBC) {
    const PortLayout::Side side = layout.chargingPortSide();
    if (onUSBC) {
        const PortLayout::Side other = side == PortLayout::Side::left ? PortLayout::Side::right : PortLayout::Side::left;
        // Tries the charging side before the other one; with no USB-C port on either, control
        // falls through to the layout's charging port.
        for (const PortLayout::Side s : {side, other}) {
            for (const PortSpec& port : s == PortLayout::Side::left ? layout.left : layout.right) {
                if (port.kind == PortSpec::Kind::usbC) return {y0 + h * port.position, s};
            }
        }
    }
    return {y0 + h * layout.chargingPortPosition(), side};
}

std::vector<MacPortCutout> deviceCutouts(const std::vector<MacPortCutout>& cutouts,
                                         const std::optional<MacPortCutout>& charger) {
    if (!charger) return cutouts;
    std::vector<MacPortCutout> left = cutouts;
    // Matches by side and height, with half a point of tolerance. A charger on a port of another
    // kind normally matches none, and the devices then keep every cutout.
    std::erase_if(left, [&](const MacPortCutout& c) { return c.side == charger->side && std::abs(c.y - charger->y) < 0.5; });
    // When the charger sits on the only cutout, the devices share it rather than having none.
    return left.empty() ? cutouts : left;
}

std::vector<std::int64_t> orderedPortIds(const HeroRows& rows, bool chargerDrawn) {
    std::vector<std::int64_t> displays, docks, others;
    for (const std::int64_t port : uniquePorts(rows)) {
        // The display test comes first, so a port with both a display hub and a dock counts as a
        // display's. If ports 3, 1 and 2 appear in that order, with a dock on 1 and a display hub
        // on 2, the result is 2, 1, 3 with the charger drawn and 2, 3, 1 without.
        if (onPortOfDisplayHub(rows, port)) {
            displays.push_back(port);
        } else if (chargerDrawn && onPortOfDock(rows, port)) {
            docks.push_back(port);
        } else {
            others.push_back(port);
        }
    }
    displays.insert(displays.end(), docks.begin(), docks.end());
    displays.insert(displays.end(), others.begin(), others.end());
    return displays;
}

std::vector<PortAssignment> assignPorts(const std::vector<std::int64_t>& orderedIds,
                                        const std::vector<MacPortCutout>& cutouts) {
    std::vector<PortAssignment> assigned;
    if (cutouts.empty()) return assigned;
    assigned.reserve(orderedIds.size());
    for (std::size_t i = 0; i < orderedIds.size(); ++i) {
        // With three cutouts, a fourth port goes back to the first one.
        assigned.push_back({orderedIds[i], cutouts[i % cutouts.size()]});
    }
    return assigned;
}

std::vector<PortAssignment> assignMacPorts(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger,
                                           double y0, double h, double cy) {
    std::optional<MacPortCutout> kept;
    if (charger.drawn) kept = chargerCutout(layout, y0, h, charger.onUSBC);
    return assignPorts(orderedPortIds(rows, charger.drawn), deviceCutouts(macPortCutouts(layout, y0, h, cy), kept));
}

PortSideMap portSideMap(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger) {
    PortSideMap sides;
    // Only the sides are read: any body height gives the same assignment (one that tells ports
    // apart as the drawing does).
    for (const PortAssignment& port : assignMacPorts(rows, layout, charger, 0, 170, 85)) {
        sides.emplace(port.portId, port.cutout.side);
    }
    return sides;
}

// Changes only ports already in the map and adds none. It does not look at the charger itself: the
// caller decides whether the move applies.
void moveDocksOffTheCharger(PortSideMap& sides, const HeroRows& rows) {
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (!isDock(rows, index)) continue;
        const auto found = sides.find(rows[index].portId);
        if (found != sides.end()) found->second = PortLayout::Side::right;
    }
}

PortSideMap drawnSideMap(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger) {
    PortSideMap sides = portSideMap(rows, layout, charger);
    if (charger.drawn) moveDocksOffTheCharger(sides, rows);
    // Runs with or without the charger, after the assignment has set the sides it overrides.
    for (auto& [port, side] : sides) {
        if (onPortOfDisplayHub(rows, port)) side = PortLayout::Side::right;
    }
    return sides;
}

bool portIsLeft(std::int64_t portId, const PortSideMap& sides) {
    const auto found = sides.find(portId);
    return found != sides.end() && found->second == PortLayout::Side::left;
}

// Uses the assignment without a charger and without the moves to the right. To ask about the sides
// as drawn, pass the map from drawnSideMap to the other overload.
bool portIsLeft(std::int64_t portId, const HeroRows& rows, const PortLayout& layout) {
    return portIsLeft(portId, portSideMap(rows, layout));
}

}  // namespace pelmox
