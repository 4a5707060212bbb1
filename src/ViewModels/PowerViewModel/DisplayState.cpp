/*
 * Supplies the state to show before a reading has been turned into one. It is an ordinary display
 * state, with dashes where the figures would stand and empty series.
 */
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

const DisplayState& DisplayState::loading() {
    // The initialisers must keep the declaration order of the constants, and a new constant needs
    // its placeholder here. The phase has to be a real enumerator, so the label alone says that
    // loading is under way.
    static const DisplayState state{Constants{
        .wattageText = "--W",
        .wattageColor = SystemColors::secondaryLabel(),
        .batteryPercent = "--%",
        .batteryFraction = 0,
        .healthPercent = "--%",
        .cycleCountText = "-- cycles",
        .temperatureText = "--°C",
        .timeRemaining = std::nullopt,
        .adapterInfo = std::nullopt,
        .phaseLabel = "Loading…",
        .phase = PowerPhase::draining,
        .sparklineData = {},
        .sparklineTimestamps = {},
        .systemPowerInData = {},
        .systemPowerInTimestamps = {},
        .systemLoadData = {},
        .systemLoadTimestamps = {},
        .calculatedTimeRemaining = std::nullopt,
        .endTimeText = std::nullopt,
        .connectionTypeText = std::nullopt,
        .connectionType = std::nullopt,
    }};
    return state;
}

}  // namespace pelmox
