#pragma once

#include <cstdint>
#include <optional>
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

// The cutouts of a Mac drawn with its top at `y0` and height `h`: the right-side USB-C ports
// first, then the left-side ones, each side in layout order, at y0 + h × position. A Mac without
// USB-C ports gets the one cutout (cy, right). The right side comes first so that a display
// hub, which takes the first cutout, hangs on the right where its monitor is drawn and its cable
// does not cross the Mac.
std::vector<MacPortCutout> macPortCutouts(const PortLayout& layout, double y0, double h, double cy);

// Where the charger plugs into a Mac drawn with its top at `y0` and height `h`: on a USB-C port
// (`onUSBC`), the first USB-C port of the charging side (the first of the other side when it
// has none); else the layout's charging port.
MacPortCutout chargerCutout(const PortLayout& layout, double y0, double h, bool onUSBC);

// The cutouts left for devices: all but the one the charger plugs into (when it uses one and
// others remain).
std::vector<MacPortCutout> deviceCutouts(const std::vector<MacPortCutout>& cutouts,
                                         const std::optional<MacPortCutout>& charger);

// The distinct ports of the top-level rows in order of first appearance, those of a display
// that feeds devices first; with the charger drawn, docks next, so that they take the right
// side's ports before plain devices do.
std::vector<std::int64_t> orderedPortIds(const HeroRows& rows, bool chargerDrawn = false);

struct PortAssignment {
    std::int64_t portId = 0;
    MacPortCutout cutout;

    bool operator==(const PortAssignment&) const = default;
};

// The i-th port takes cutout i modulo the number of cutouts, so ports beyond the cutouts share
// them in turn. Empty when either list is.
std::vector<PortAssignment> assignPorts(const std::vector<std::int64_t>& orderedIds,
                                        const std::vector<MacPortCutout>& cutouts);

// How the charger meets the drawn Mac, as far as the ports are concerned.
struct ChargerPlug {
    bool drawn = false;  // the charger stands left of the Mac
    bool onUSBC = false; // it plugs into a USB-C port, not the layout's charging port
};

// The ports of the rows on a Mac drawn with its top at `y0` and height `h`, with the charger's
// port kept for it.
std::vector<PortAssignment> assignMacPorts(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger,
                                           double y0, double h, double cy);

// The side of every port of the rows, by the assignment the drawing makes.
PortSideMap portSideMap(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger = {});

// The side each port's chain is drawn on: its cutout's side, except that a display that feeds
// devices is always drawn on the right (where its monitor stands) and, with the charger left of
// the Mac, so is a dock: on the left its plate and devices would stand on the charger. Such a
// chain's cable runs from its port around the Mac.
void moveDocksOffTheCharger(PortSideMap& sides, const HeroRows& rows);
PortSideMap drawnSideMap(const HeroRows& rows, const PortLayout& layout, ChargerPlug charger);

// The port's chain hangs on the left edge; false for a port no top-level row uses.
bool portIsLeft(std::int64_t portId, const PortSideMap& sides);
bool portIsLeft(std::int64_t portId, const HeroRows& rows, const PortLayout& layout);

}  // namespace pelmox
