#pragma once

#include <cstdint>
#include <vector>

#include "Models/Devices/PortLayout.h"
#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// Where a chain of wired devices meets the Mac: the height of one of its USB-C ports on one edge.
struct MacPortCutout {
    double y = 0;
    PortLayout::Side side = PortLayout::Side::right;

    bool operator==(const MacPortCutout&) const = default;
};

// The cutouts of a Mac drawn with its top at `y0` and height `h`: the left-side USB-C ports
// first, then the right-side ones, each side in layout order, at y0 + h × position. A Mac without
// USB-C ports gets the one cutout (cy, right).
std::vector<MacPortCutout> macPortCutouts(const PortLayout& layout, double y0, double h, double cy);

// The distinct ports of the top-level rows in order of first appearance, those of a display
// that feeds devices first.
std::vector<std::int64_t> orderedPortIds(const HeroRows& rows);

struct PortAssignment {
    std::int64_t portId = 0;
    MacPortCutout cutout;

    bool operator==(const PortAssignment&) const = default;
};

// The i-th port takes cutout i modulo the number of cutouts, so ports beyond the cutouts share
// them in turn. Empty when either list is.
std::vector<PortAssignment> assignPorts(const std::vector<std::int64_t>& orderedIds,
                                        const std::vector<MacPortCutout>& cutouts);

// The side of every port of the rows, by the assignment the drawing makes.
PortSideMap portSideMap(const HeroRows& rows, const PortLayout& layout);

// With the charger drawn left of the Mac, a dock on a left port hangs on the right instead: on
// the left its plate and devices would stand on the charger and its cable.
void moveDocksOffTheCharger(PortSideMap& sides, const HeroRows& rows);

// The port's chain hangs on the left edge; false for a port no top-level row uses.
bool portIsLeft(std::int64_t portId, const PortSideMap& sides);
bool portIsLeft(std::int64_t portId, const HeroRows& rows, const PortLayout& layout);

}  // namespace pelmox
