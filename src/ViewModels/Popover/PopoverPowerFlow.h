#pragma once

#include <optional>
#include <string_view>

#include "Models/Power/PowerState.h"
#include "ViewModels/Charts/Live/PowerFlowDiagram.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// What the popover hands its inline power-flow diagram.
struct PopoverPowerFlow {
    static constexpr std::string_view tip =
        "Power flow between your charger, Mac, and battery. Animated dots show the direction power is moving.";

    // None without a reading. The input is the measured system input, else the adapter's actual
    // watts; the rating stands in for it. The load is what comes in less what goes into the
    // battery (never below 0), or what comes in plus what the battery gives; none without an
    // input.
    static std::optional<PowerFlowInputs> inputs(const std::optional<PowerState>& reading,
                                                 const DisplayState& display);
};

}  // namespace pelmox
