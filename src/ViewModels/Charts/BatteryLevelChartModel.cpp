/*
 * Turns the battery samples and forecasts into the numbers, texts and colours of the battery level
 * chart. The constructor settles two values, the display offset and the bottom of the percentage
 * scale; the other methods work from these and the inputs on each call and change nothing.
 * Percentages shown to the user pass through adjustedPct first, so the scale, the value text and
 * the spoken summary agree. Gap flags and time stamps are built in sample order, because the time
 * axis pairs them by index.
 */
#include "ViewModels/Charts/BatteryLevelChartModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Models/CachedFormatters.h"
#include "Models/History/UnixTime.h"
#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartPlotFrame.h"
#include "ViewModels/Charts/ChartScale.h"
#include "ViewModels/Charts/ChartTimeLabels.h"

namespace pelmox {
namespace {

constexpr const char* kNoValue = "—";


// Looks at the last point alone, so the points must be in date order. An absent or empty forecast,
// or one ending exactly at `date`, gives false.
bool endsAfter(const std::optional<ForecastSeries>& forecast, WallTime date) {
    return forecast && !forecast->points.empty() && forecast->points.back().date > date;
}

}  // namespace

// The offset must be set before the loop, since adjustedPct adds it. Samples 50, 42 and 40 with a
// displayed 43 give an offset of 3, a lowest value of 43 and a scale that starts at 33.
BatteryLevelChartModel::BatteryLevelChartModel(BatteryLevelChartInputs inputs, bool showIdleTime)
    : inputs_(std::move(inputs)), showIdleTime_(showIdleTime) {
    const auto& samples = inputs_.samples;
    // Without samples both the offset and yMin_ keep their initial 0.
    if (samples.empty()) return;
    // A last reading that is not a number cannot anchor the shift.
    if (inputs_.currentDisplayPercent && std::isfinite(samples.back().batteryPct)) {
        // One shift for the whole history: its last point lands on the displayed percentage and
        // the shape of the curve stays as recorded.
        displayOffset_ = *inputs_.currentDisplayPercent - samples.back().batteryPct;
    }
    // Infinity marks "nothing readable yet". If no sample is finite it survives the loop and yMin_
    // stays 0.
    double lowest = std::numeric_limits<double>::infinity();
    for (const auto& sample : samples) {
        const double adjusted = adjustedPct(sample.batteryPct);
        if (std::isfinite(adjusted)) lowest = std::min(lowest, adjusted);
    }
    // Leaves 10 points of room below the lowest value: 43 gives 33, 6 gives 0, and 120 would give
    // 110 but is held at 99. Code that divides by 100 - yMin_ relies on that cap.
    if (std::isfinite(lowest)) yMin_ = std::clamp(lowest - 10, 0.0, highestYMin);
}

bool BatteryLevelChartModel::hasForwardForecast() const {
    if (inputs_.samples.empty()) return false;
    const WallTime last = inputs_.samples.back().timestamp;
    return endsAfter(inputs_.pelmoxForecast, last) || endsAfter(inputs_.systemForecast, last);
}

std::vector<bool> BatteryLevelChartModel::gapFlags() const {
    std::vector<bool> flags;
    flags.reserve(inputs_.samples.size());
    for (const auto& sample : inputs_.samples) flags.push_back(sample.precededByGap);
    return flags;
}

ChartTimeAxis BatteryLevelChartModel::timeAxis() const {
    std::vector<WallTime> stamps;
    stamps.reserve(inputs_.samples.size());
    for (const auto& sample : inputs_.samples) stamps.push_back(sample.timestamp);
    // The last argument is the reverse of the setting: showing idle time means not collapsing the
    // gaps.
    return ChartTimeAxis::withGapFlags(stamps, gapFlags(), !showIdleTime_);
}

std::string BatteryLevelChartModel::formatPct(double pct) {
    const auto rounded = roundedInteger<long long>(pct);
    return rounded ? std::to_string(*rounded) + "%" : kNoValue;
}

BatteryLevelChartModel::PercentLabels BatteryLevelChartModel::percentLabels() const {
    // The middle label is halfway between yMin_ and 100, not 50: a yMin_ of 40 gives 70%.
    return {"100%", formatPct((yMin_ + 100) * 0.5), formatPct(yMin_)};
}

std::string BatteryLevelChartModel::currentValueText() const {
    if (inputs_.samples.empty()) return kNoValue;
    return formatPct(adjustedPct(inputs_.samples.back().batteryPct));
}

Color BatteryLevelChartModel::currentValueColor() const {
    if (inputs_.samples.empty()) return SystemColors::secondary();
    return phaseColor(segmentPhase(inputs_.samples.back()));
}

std::optional<BatteryLevelChartModel::TimeLabels> BatteryLevelChartModel::timeLabels() const {
    const auto& samples = inputs_.samples;
    // The negated test also rejects a last sample at the same time as the first or before it,
    // where there is no span to label.
    if (samples.size() < 2 || !(samples.back().timestamp > samples.front().timestamp)) {
        return std::nullopt;
    }
    const WallTime first = samples.front().timestamp;
    const WallTime last = samples.back().timestamp;
    // True elapsed time picks the format; the middle label names the middle of the drawn axis.
    const double span = secondsBetween(first, last);
    const WallTime middle = timeAxis().dateAtUnit(0.5);
    TimeLabels labels{CachedFormatters::axisLabel(first, span),
                      CachedFormatters::axisLabel(middle, span),
                      CachedFormatters::axisLabel(last, span)};
    // Pointers let clearRepeats blank the texts inside `labels` itself. They go in drawing order,
    // since a label is compared with the one drawn before it.
    const std::array<std::string*, 3> texts{&labels.first, &labels.middle, &labels.last};
    ChartTimeLabels::clearRepeats(texts);
    return labels;
}

double BatteryLevelChartModel::timeRowTrailingPadding(double measuredRowWidth, double axisWidth,
                                                      double valueWidth) const {
    double extra = 0;
    if (hasForwardForecast()) {
        // With a forecast the history covers 0.8 of the plot, so the labels give up the remaining
        // 0.2. A row of 384 with columns of 40 and 44 leaves 292, which adds 58.4 to the 48 for
        // the value column. The floor of 0 covers a row narrower than its columns.
        extra = std::max(0.0, measuredRowWidth - (axisWidth + 4) - (valueWidth + 4)) * 0.2;
    }
    return valueWidth + 4 + extra;
}

std::vector<BatteryLevelChartModel::ForecastCaption> BatteryLevelChartModel::forecastCaptions()
    const {
    std::vector<ForecastCaption> captions;
    // A caption needs only a forecast, not one that ends after the last sample, so a caption can
    // appear without its line.
    if (inputs_.pelmoxForecast) {
        captions.push_back({"Pelmox · " + inputs_.pelmoxForecast->readout, pelmoxColor()});
    }
    if (inputs_.systemForecast) {
        captions.push_back({"macOS · " + inputs_.systemForecast->readout, systemColor()});
    }
    return captions;
}

std::string BatteryLevelChartModel::accessibilityLabel() const {
    return inputs_.title.value_or("Battery level over time");
}

std::string BatteryLevelChartModel::placeholderText() const {
    return inputs_.batteryInstalled ? "Collecting data\u2026" : noBatteryText;
}

std::string BatteryLevelChartModel::accessibilityValue() const {
    // Tested first because showsPlaceholder is also true without a battery and would give the
    // wrong text.
    if (!inputs_.batteryInstalled) return noBatteryText;
    return showsPlaceholder() ? "Collecting data" : accessibilitySummary();
}

std::string BatteryLevelChartModel::accessibilitySummary() const {
    const auto& samples = inputs_.samples;
    if (samples.size() < 2) return {};
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const auto& sample : samples) {
        const double adjusted = adjustedPct(sample.batteryPct);
        // Skipped so that one unreadable sample cannot spoil the range.
        if (!std::isfinite(adjusted)) continue;
        low = std::min(low, adjusted);
        high = std::max(high, adjusted);
    }
    // Samples whose clock ran backwards count as 0 minutes rather than a negative time.
    const double seconds = std::max(0.0, secondsBetween(samples.front().timestamp,
                                                        samples.back().timestamp));
    return "Currently " + ChartScale::wholeNumber(adjustedPct(samples.back().batteryPct)) + " percent, range " +
           ChartScale::wholeNumber(low) + " to " + ChartScale::wholeNumber(high) + " percent over " +
           ChartScale::wholeNumber(seconds / 60) + " minutes";
}

PhaseSegment BatteryLevelChartModel::segmentPhase(const PowerSample& sample) {
    // External power decides first: isCharging is not looked at on battery.
    if (!sample.externalConnected) return PhaseSegment::onBattery;
    return sample.isCharging ? PhaseSegment::pluggedCharging : PhaseSegment::pluggedNotCharging;
}

const Color& BatteryLevelChartModel::phaseColor(PhaseSegment phase) {
    switch (phase) {
        case PhaseSegment::pluggedCharging:
            return ThemeColors::green();
        case PhaseSegment::onBattery:
            return ThemeColors::red();
        case PhaseSegment::pluggedNotCharging:
            return ThemeColors::beige();
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return ThemeColors::beige();
}

const Color& BatteryLevelChartModel::axisColor() { return ChartPlotFrame::axisColor(); }

const Color& BatteryLevelChartModel::pelmoxColor() { return ThemeColors::forecast(); }

const Color& BatteryLevelChartModel::systemColor() { return ThemeColors::teal(); }

}  // namespace pelmox
