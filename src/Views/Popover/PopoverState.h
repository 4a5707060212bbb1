#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/Devices/DeviceTopology.h"
#include "Models/History/CapacityLogEntry.h"

namespace pelmox {

class ChargeLimitSectionController;

// The popover content's own state, shared by its sections; lives as long as the content view.
// Main thread only. A section that changes a value here asks the popover to refresh
// (PopoverSectionContext::requestRefresh) so the others see it.
struct PopoverState {
    // What the charge-limit section and its status pill share (availability, the handshake's
    // stamps, the last re-enable message); made with the first of them.
    std::shared_ptr<ChargeLimitSectionController> chargeLimit;

    // The device tree last built for the popover and the key of the devices it was built from
    // (PopoverTopology); empty key: never built.
    std::optional<DeviceTopology> cachedPopoverTopology;
    std::string cachedPopoverTopologyKey;

    // One entry per day, oldest first; empty until loaded.
    std::vector<CapacityLogEntry> capacityLog;
};

}  // namespace pelmox
