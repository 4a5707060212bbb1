#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// The ports of a display that feeds devices, centred on the flowchart's middle, and its direct
// children in row order.
struct DisplaySlots {
    std::vector<double> slotYs;
    std::vector<std::size_t> directChildRowIdxs;
};

// The slots of a dock: one per direct child, on the side of its Mac port.
struct HubSlots {
    std::vector<double> slotYs;
    std::vector<std::size_t> directChildRowIdxs;
    PortLayout::Side side = PortLayout::Side::right;
    std::int64_t portId = 0;
};

// Where the flowchart puts every device row vertically, before anything is drawn.
struct FlowchartRowLayout {
    std::map<std::string, DisplaySlots> displays;  // by the display's device id
    std::map<std::string, HubSlots> hubs;          // by the dock's device id
    RowYMap rowY;
    PlacedRows placed;
    RowYMap rowToPort;  // a hub child's row to the y of the hub port it was given
};

// Where the charger meets the Mac, for the rows beside it on the left: the height of its port
// and of every chain's cutout.
struct ChargerBeside {
    double portY = 0;
    const PortYMap& cutouts;
};

// Gives each row a y around the middle `cy`, `pitch` apart: a display's children on its ports
// (by their USB port number where both have location ids, the next free port below when it is
// taken), a dock's children on its slots, a hub with one child stacked with it, other nested
// rows spread on the middle, devices on left ports spread on the middle and devices on right
// ports alternately above and below everything placed; then rows beside the Mac on one side
// are pushed apart to at least 0.9 × pitch. With the charger left of the Mac on the middle line
// (`charger`), or beside a dock on the left, devices on left ports (and a hub with one child,
// stacked) go outside everything placed instead, so that none is drawn over the charger or among
// the dock's devices: above it those whose cutout is above the charger's port, below it the
// others, each in the order of its cutout so that their cables do not cross.
FlowchartRowLayout layoutFlowchartRows(const HeroRows& rows, double cy, double pitch, const PortSideMap& portSides,
                                       const std::optional<ChargerBeside>& charger = std::nullopt);

}  // namespace pelmox
