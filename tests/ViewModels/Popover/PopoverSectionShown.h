#pragma once

#include <optional>

#include "Models/Power/PowerState.h"
#include "Models/Settings/PelmoxSettings.h"
#include "ViewModels/Popover/PopoverSectionPlan.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox::test {

// Whether the popover shows `section` for this state and reading (the popover's one plan).
inline bool popoverShows(PopoverSection section, const DisplayState& state,
                         const std::optional<PowerState>& reading = std::nullopt,
                         bool showHabitScore = true) {
    PelmoxSettings settings;
    settings.showHabitScore = showHabitScore;
    return popoverSectionIsShown(section,
                                 PopoverPlanFacts::from(state, reading, settings, false, false));
}

}  // namespace pelmox::test
