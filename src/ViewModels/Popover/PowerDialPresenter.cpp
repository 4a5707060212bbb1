/*
 * Composes the popover's head from the display state and the latest reading: the gauge's values
 * and the pieces of the status line beneath it. One function gathers everything into a single
 * comparable value, and the helpers each decide one piece, returning nothing where that piece
 * should be left out. No state is kept between calls.
 */
#include "ViewModels/Popover/PowerDialPresenter.h"

#include <cmath>

#include "ViewModels/PowerViewModel/TimeEstimates.h"

namespace pelmox {
namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not matched again. The searched text must not be empty.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The percentage beside the phase, none when the reading gives no finite one.
std::optional<std::int64_t> shownPercent(const PowerState& reading) {
    // The battery percentage matters only when no IOPS value exists; a NaN or infinity has no
    // whole-number form, so it is turned away before displayPercent() is asked.
    if (!reading.iopsPercent && !std::isfinite(reading.batteryPercentage)) return std::nullopt;
    return reading.displayPercent();
}

}  // namespace

PowerDialPresenter::Content PowerDialPresenter::content(
    const DisplayState& state, const std::optional<PowerState>& reading,
    ColorBlindMode colorBlindMode, double textScaleMultiplier) {
    return {
        .gaugeWattage = state.smoothedWattage,
        .gaugeColor = state.wattageColor,
        .adapterWatts = reading ? reading->adapterWatts : std::nullopt,
        .colorBlindMode = colorBlindMode,
        .gaugeHeight = gaugeBaseHeight * textScaleMultiplier,
        .phaseLabel = phaseLabel(state, reading),
        .thermalBadge = thermalBadge(state),
        .timeText = timeText(state),
    };
}

std::string PowerDialPresenter::phaseLabel(const DisplayState& state,
                                             const std::optional<PowerState>& reading) {
    // The percentage is added only on battery; with no reading, or with external power connected,
    // the phase label stands alone.
    if (!reading || reading->externalConnected) return state.phaseLabel;
    const auto percent = shownPercent(*reading);
    if (!percent) return state.phaseLabel;
    return state.phaseLabel + " " + std::to_string(*percent) + "%";
}

std::optional<std::string> PowerDialPresenter::timeText(const DisplayState& state) {
    if (!timeEstimateIsMeaningful(state.phase)) return std::nullopt;
    if (state.calculatedTimeRemaining) {
        std::string text = *state.calculatedTimeRemaining;
        // Shortens the wording for the status line: "2h until empty" becomes "2h left", and "2h
        // until full" becomes "2h to full". Text with neither phrase passes unchanged.
        replaceAll(text, "until empty", "left");
        replaceAll(text, "until full", "to full");
        return text;
    }
    if (state.timeRemaining) {
        // This estimate gets its direction from the phase: charging and trickle charge read " to
        // full", any other phase that reaches here " left".
        const bool filling =
            state.phase == PowerPhase::charging || state.phase == PowerPhase::trickleCharge;
        return *state.timeRemaining + (filling ? " to full" : " left");
    }
    return "Calculating\u2026";
}

std::optional<PowerDialPresenter::ThermalBadge> PowerDialPresenter::thermalBadge(
    const DisplayState& state) {
    // The badge depends on an exact text match, so the constant must stay equal to the wording the
    // display state uses for the normal condition.
    if (state.thermalStateText == nominalThermalText) return std::nullopt;
    return ThermalBadge{state.thermalStateText, state.thermalStateColor};
}

std::optional<bool> batteryChargeDirection(const std::optional<PowerState>& reading) {
    if (!reading) return std::nullopt;
    return reading->batteryFlowDirection();
}

}  // namespace pelmox
