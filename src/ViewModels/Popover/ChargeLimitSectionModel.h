#pragma once

#include <string>

#include "ViewModels/BatteryControl/ChargeLimitFacts.h"

namespace pelmox {

// The three ways the popover's section shows the charge limit.
enum class ChargeLimitLayout {
    control,      // the helper is enabled: the battery-control strip
    reEnable,     // approved once, not enabled now: why, and a button to bring it back
    systemLimit,  // the limit the system applies, as far as it can be told
};

ChargeLimitLayout chargeLimitLayout(const ChargeLimitFacts& facts);

// The section as one render shows it.
struct ChargeLimitSectionModel {
    ChargeLimitLayout layout = ChargeLimitLayout::systemLimit;
    // Control: the notice above the strip, with its phase.
    bool showsOutdatedRow = false;
    StaleHelperPhase outdatedPhase = StaleHelperPhase::none;
    BatteryControlStripInputs strip;
    // Re-enable.
    std::string reEnableMessage;
    // System limit.
    std::string valueText;
    double valueOpacity = 1;
    std::string sublineText;
    bool showsSetUpButton = false;
    bool showsBatterySettingsButton = false;

    static ChargeLimitSectionModel from(const ChargeLimitFacts& facts);

    bool operator==(const ChargeLimitSectionModel&) const = default;
};

}  // namespace pelmox
