#pragma once

#include <optional>

#include "Models/PelmoxSettings.h"
#include "Models/PowerState.h"
#include "ViewModels/DisplayState.h"
#include "ViewModels/PopoverSectionPlan.h"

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
