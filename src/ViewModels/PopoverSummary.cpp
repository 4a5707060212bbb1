/*
 * Condenses the display state into the popover's summary texts; the time line prefers the
 * calculated estimate and falls back to the other one only when that is absent.
 */
#include "ViewModels/PopoverSummary.h"

namespace pelmox {

PopoverSummary PopoverSummary::from(const DisplayState& state) {
    return {
        .title = "Pelmox",
        .wattageText = state.wattageText,
        .wattageColor = state.wattageColor,
        .statusLine = state.batteryPercent + " · " + state.phaseLabel,
        .timeLine = state.calculatedTimeRemaining ? state.calculatedTimeRemaining
                                                  : state.timeRemaining,
        .adapterLine = state.adapterInfo,
    };
}

}  // namespace pelmox
