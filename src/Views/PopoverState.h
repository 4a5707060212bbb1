#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/CapacityLogEntry.h"
#include "Models/DeviceTopology.h"
#include "Platform/Clock.h"
#include "Services/BatteryControlAvailability.h"

namespace pelmox {

// The popover content's own state, shared by its sections; lives as long as the content view.
// Main thread only. A section that changes a value here asks the popover to refresh
// (PopoverSectionContext::requestRefresh) so the others see it.
struct PopoverState {
    // The charge-limit section and its status pill.
    ChargeLimitAvailability chargeLimitAvailability = ChargeLimitAvailability::native;
    std::optional<std::string> chargeLimitEnableError;
    std::optional<WallTime> chargeGateChangedAt;
    std::optional<WallTime> chargeLimitCommitAt;

    // The device tree last built for the popover and the key of the devices it was built from
    // (PopoverTopology); empty key: never built.
    std::optional<DeviceTopology> cachedPopoverTopology;
    std::string cachedPopoverTopologyKey;

    // One entry per day, oldest first; empty until loaded.
    std::vector<CapacityLogEntry> capacityLog;
};

}  // namespace pelmox
