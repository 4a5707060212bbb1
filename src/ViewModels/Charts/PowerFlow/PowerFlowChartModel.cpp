/*
 * Answers the power flow chart's questions about its samples: colours, labels and a spoken
 * summary. setInputs stores the samples and their fingerprint, and derived uses that fingerprint
 * with the idle-time setting as the key to a memoised FlowDerived. The methods that need the
 * series go through derived, so they share one build.
 */
#include "ViewModels/Charts/PowerFlow/PowerFlowChartModel.h"

#include <algorithm>
#include <cmath>

#include "Models/History/UnixTime.h"
#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

// "+12", "−4" (U+2212), "+0": the sign of the unrounded value, then the rounded magnitude.
std::string spokenFlowWatts(double watts) {
    const auto magnitude = roundedInteger<long long>(std::abs(watts));
    // NaN and infinities have no integer and leave before a sign is chosen.
    if (!magnitude) return "unknown";
    return (watts >= 0 ? "+" : "\u2212") + std::to_string(*magnitude);
}

std::string spokenFlowDuration(const std::vector<WallTime>& timestamps) {
    if (timestamps.empty()) return "the current window";
    const long long minutes =
        clampedTruncatedInteger<long long>(secondsBetween(timestamps.front(), timestamps.back()) / 60);
    // Minutes and hours are cut, not rounded: 119 minutes is "1 hour" and 120 is "2 hours".
    // Anything under a minute, a single sample included, counts as 1 minute.
    if (minutes < 60) {
        const long long shown = std::max(minutes, 1LL);
        return std::to_string(shown) + " minute" + (shown >= 2 ? "s" : "");
    }
    return std::to_string(minutes / 60) + " hour" + (minutes >= 120 ? "s" : "");
}

}  // namespace

PowerFlowChartModel::Settings PowerFlowChartModel::Settings::of(const PelmoxSettings& settings) {
    return {settings.showIdleTimeOnGraphs(), settings.chartSmoothing};
}

void PowerFlowChartModel::setInputs(PowerFlowChartInputs inputs) {
    // A list shares its storage only with a list of the same content: nothing to hash.
    const bool sameSamples = inputs.samples.sharesStorageWith(inputs_.samples);
    inputs_ = std::move(inputs);
    // The comparison has to come before the move replaces the old samples, and the fingerprint
    // after it, since it is taken from the stored list.
    if (!sameSamples) fingerprint_ = SampleFingerprint::of(inputs_.samples);
}

const FlowDerived& PowerFlowChartModel::derived() const {
    // The idle-time choice is in the key because it shapes the axis. Smoothing is left out, as the
    // build does not read it; any further setting passed to the build must join the key.
    return memo_.get(Key{fingerprint_, settings_.showIdleTime}, [this] {
        return FlowDerived::build(inputs_.samples, minHalfRange, settings_.showIdleTime);
    });
}

double PowerFlowChartModel::range() const {
    const double span = maxValue() - minValue();
    // A span of 0 becomes 1, so the result can be used as a divisor.
    return span == 0 ? 1 : span;
}

PowerFlowChartModel::FillState PowerFlowChartModel::fillState(double watts) {
    // Both thresholds are inclusive. NaN fails both comparisons and so counts as hold.
    if (watts >= holdThreshold) return FillState::charge;
    if (watts <= -holdThreshold) return FillState::drain;
    return FillState::hold;
}

const Color& PowerFlowChartModel::stateColor(FillState state) {
    switch (state) {
        case FillState::charge:
            return ThemeColors::green();
        case FillState::drain:
            return ThemeColors::red();
        case FillState::hold:
            break;
    }
    return ThemeColors::beige();
}

const Color& PowerFlowChartModel::netColor() const {
    const auto& net = derived().net;
    // The last sample sets the colour; an empty history is judged as 0 W.
    return stateColor(fillState(net.empty() ? 0 : net.back()));
}

ChartScale::WattLabels PowerFlowChartModel::wattLabels() const {
    return {ChartScale::formatWatts(maxValue()), ChartScale::formatWatts(midValue()),
            ChartScale::formatWatts(minValue())};
}

std::vector<ChartTimeLabels::Label> PowerFlowChartModel::timeLabels() const {
    const auto& flow = derived();
    // A single timestamp spans no time, so there is nothing to label.
    if (flow.timestamps.size() < 2) return {};
    return ChartTimeLabels::fiveLabels(flow.axis, flow.timestamps);
}

std::string PowerFlowChartModel::accessibilitySummary() const {
    const auto& flow = derived();
    // Values that are not numbers take no part in the range.
    double low = 0;
    double high = 0;
    bool any = false;
    for (const double value : flow.net) {
        if (!std::isfinite(value)) continue;
        // The first finite value replaces the starting 0, so 5 and 8 give a range of 5 to 8, not 0
        // to 8. With no finite value both ends stay 0.
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    }
    // Not filtered as the range is: a last value of NaN is spoken as "unknown".
    const double current = flow.net.empty() ? 0 : flow.net.back();
    return "Currently " + spokenFlowWatts(current) + " watts, range " + spokenFlowWatts(low) + " to " +
           spokenFlowWatts(high) + " watts over " + spokenFlowDuration(flow.timestamps) + ".";
}

}  // namespace pelmox
