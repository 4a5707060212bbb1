#include "ViewModels/Hero/PortAssignment.h"

namespace pelmox {
namespace {

void appendUSBCCutouts(std::vector<MacPortCutout>& cutouts, const std::vector<PortSpec>& ports,
                       PortLayout::Side side, double y0, double h) {
    for (const PortSpec& port : ports) {
        if (port.kind == PortSpec::Kind::usbC) cutouts.push_back({y0 + h * port.position, side});
    }
}

}  // namespace

std::vector<MacPortCutout> macPortCutouts(const PortLayout& layout, double y0, double h, double cy) {
    std::vector<MacPortCutout> cutouts;
    appendUSBCCutouts(cutouts, layout.left, PortLayout::Side::left, y0, h);
    appendUSBCCutouts(cutouts, layout.right, PortLayout::Side::right, y0, h);
    if (cutouts.empty()) cutouts.push_back({cy, PortLayout::Side::right});
    return cutouts;
}

std::vector<std::int64_t> orderedPortIds(const HeroRows& rows) {
    const std::vector<std::int64_t> ports = uniquePorts(rows);
    std::vector<std::int64_t> displayPorts;
    std::vector<std::int64_t> others;
    for (const std::int64_t port : ports) {
        bool display = false;
        for (const HeroRow& row : rows) {
            if (row.depth == 0 && row.portId == port && row.isDisplayHub()) {
                display = true;
                break;
            }
        }
        (display ? displayPorts : others).push_back(port);
    }
    displayPorts.insert(displayPorts.end(), others.begin(), others.end());
    return displayPorts;
}

std::vector<PortAssignment> assignPorts(const std::vector<std::int64_t>& orderedIds,
                                        const std::vector<MacPortCutout>& cutouts) {
    std::vector<PortAssignment> assigned;
    if (cutouts.empty()) return assigned;
    assigned.reserve(orderedIds.size());
    for (std::size_t i = 0; i < orderedIds.size(); ++i) {
        assigned.push_back({orderedIds[i], cutouts[i % cutouts.size()]});
    }
    return assigned;
}

PortSideMap portSideMap(const HeroRows& rows, const PortLayout& layout) {
    PortSideMap sides;
    // Only the sides are read: any body height gives the same assignment.
    for (const PortAssignment& port : assignPorts(orderedPortIds(rows), macPortCutouts(layout, 0, 1, 0.5))) {
        sides.emplace(port.portId, port.cutout.side);
    }
    return sides;
}

void moveDocksOffTheCharger(PortSideMap& sides, const HeroRows& rows) {
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (!isDock(rows, index)) continue;
        const auto found = sides.find(rows[index].portId);
        if (found != sides.end()) found->second = PortLayout::Side::right;
    }
}

bool portIsLeft(std::int64_t portId, const PortSideMap& sides) {
    const auto found = sides.find(portId);
    return found != sides.end() && found->second == PortLayout::Side::left;
}

bool portIsLeft(std::int64_t portId, const HeroRows& rows, const PortLayout& layout) {
    return portIsLeft(portId, portSideMap(rows, layout));
}

}  // namespace pelmox
