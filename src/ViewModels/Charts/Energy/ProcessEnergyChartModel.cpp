/*
 * Derives the labels, readouts and captions around the energy plot from one shared derived record,
 * which the constructor obtains and the other methods only read. The value axis rests on the
 * record's maxValue, and both time labels and hover lookups go through its chartTimeAxis, so they
 * agree on which instant lies where. When the record has no entries, the labels switch to a fixed
 * value scale and a window ending at now_.
 */
#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "Models/CachedFormatters.h"
#include "Models/History/HistoricalValueQuality.h"
#include "Models/History/UnixTime.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/Attribution/ProcessDisplayName.h"
#include "ViewModels/Charts/ChartTimeLabels.h"
#include "ViewModels/Charts/Energy/EnergyChartScale.h"
#include "ViewModels/Charts/Energy/EnergySeriesShaping.h"

namespace pelmox {
namespace {

// Equals the largest placeholder tick, which puts that tick's label at the very top.
constexpr double placeholderTop = 1.5;
constexpr int timeLabelCount = 5;

// There is no default case: unavailable, and a value outside the listed ones, falls through to the
// final text.
std::string_view attributionQualityLabel(HistoricalValueQuality quality) {
    switch (quality) {
    case HistoricalValueQuality::rejected: return "Rejected data present";
    case HistoricalValueQuality::legacy: return "Legacy estimate";
    case HistoricalValueQuality::estimated: return "Estimated CPU attribution";
    case HistoricalValueQuality::inferred: return "Inferred";
    case HistoricalValueQuality::measured: return "Measured";
    case HistoricalValueQuality::unavailable: break;
    }
    return "Collecting provenance";
}

// The observed-time-weighted coverage of the summaries, in whole percent.
std::int64_t attributionCoveragePercent(const EnergySummaries& summaries) {
    // Each summary's coverage counts by its observed time: 100 s at 0.9 and 300 s at 0.5 give 240
    // / 400, so 60 percent, where a plain mean would say 70.
    double observed = 0;
    double covered = 0;
    for (const auto& [name, summary] : summaries) {
        observed += summary.observedDuration;
        covered += summary.observedDuration * summary.coverageRatio;
    }
    // No observed time, including no summaries at all, reads as 0 and avoids dividing by zero.
    if (!(observed > 0)) return 0;
    return clampedRoundedInteger<std::int64_t>(covered * 100 / observed);
}

// The outer labels are pinned to the row's edges so their text stays inside it; index 1 sits at
// 1.5 / 5 = 0.3.
ProcessEnergyChartModel::TimeLabel timeLabel(int index, std::string text) {
    using Anchor = ProcessEnergyChartModel::LabelAnchor;
    if (index == 0) return {std::move(text), 0, Anchor::leading};
    if (index == timeLabelCount - 1) return {std::move(text), 1, Anchor::trailing};
    // The middle of fifth `index` of the row.
    return {std::move(text), (index + 0.5) / timeLabelCount, Anchor::center};
}

}  // namespace

// The member order matters: derived_ reads inputs_ after the parameter was moved into it, and
// yAxisMax_ reads derived_. Reordering the fields in the class would use them before they are set.
ProcessEnergyChartModel::ProcessEnergyChartModel(ProcessEnergyChartInputs inputs,
                                                 bool showIdleTime, WallTime now)
    : inputs_(std::move(inputs)), showIdleTime_(showIdleTime), now_(now),
      derived_(ProcessEnergyDerived::derived(inputs_.data, inputs_.summaries, inputs_.timeScale,
                                             showIdleTime, now)),
      yAxisMax_(EnergyChartScale::yAxisMax(derived_->maxValue)) {}

std::vector<double> ProcessEnergyChartModel::yTicks() const {
    return EnergyChartScale::yTicks(derived_->maxValue);
}

// y grows downward, so 0 W lies at the bottom: with a height of 160 and an axis maximum of 8, 2 W
// gives 160 - 40 = 120.
double ProcessEnergyChartModel::yFor(double watts, double height) const {
    return height - height * (watts / yAxisMax_);
}

std::vector<double> ProcessEnergyChartModel::placeholderTicks() { return {0, 0.5, 1, 1.5}; }

std::vector<ProcessEnergyChartModel::ValueLabel> ProcessEnergyChartModel::valueLabels() const {
    std::vector<ValueLabel> labels;
    const bool placeholder = showsPlaceholder();
    for (double tick : placeholder ? placeholderTicks() : yTicks()) {
        // Top and ticks must come from the same scale. The placeholder's 0.5 of 1.5 lands at 160 ×
        // 2/3, about 106.7.
        const double top = placeholder ? placeholderTop : yAxisMax_;
        labels.push_back({EnergyChartScale::formatYLabel(tick), chartHeight * (1 - tick / top)});
    }
    return labels;
}

WallTime ProcessEnergyChartModel::placeholderStart() const {
    return now_ - window(inputs_.timeScale);
}

std::vector<ProcessEnergyChartModel::TimeLabel> ProcessEnergyChartModel::timeLabels() const {
    const bool placeholder = showsPlaceholder();
    const WallTime from = placeholder ? placeholderStart() : derived_->timeMin;
    const WallTime to = placeholder ? placeholderEnd() : derived_->timeMax;
    // At least one second, so a chart whose points share one instant still has a positive span to
    // format its labels with.
    const double span = std::max(1.0, secondsBetween(from, to));
    std::vector<TimeLabel> labels;
    for (int i = 0; i < timeLabelCount; ++i) {
        const double fraction = static_cast<double>(i) / (timeLabelCount - 1);
        // The placeholder has no points to build an axis from, so its dates are spaced linearly;
        // if the addition gives no time, the label falls back to the window's start.
        const WallTime date = placeholder ? addingSeconds(from, span * fraction).value_or(from)
                                          : derived_->chartTimeAxis.dateAtUnit(fraction);
        labels.push_back(timeLabel(i, CachedFormatters::axisLabel(date, span)));
    }
    std::vector<std::string*> texts;
    // The pointers let clearRepeats edit the labels in place. They stay valid only because labels
    // no longer grows after this.
    for (TimeLabel& label : labels) texts.push_back(&label.text);
    ChartTimeLabels::clearRepeats(texts);
    return labels;
}

WallTime ProcessEnergyChartModel::instant(std::optional<double> hoverX, double chartWidth) const {
    if (!hoverX || showsPlaceholder()) return derived_->timeMax;
    // A width of zero or less becomes 1, which keeps the clamp's bounds in order and the division
    // defined. A hover at 150 of 600 asks the axis for 0.25.
    const double width = chartWidth > 0 ? chartWidth : 1;
    const double x = std::clamp(*hoverX, 0.0, width);
    return derived_->chartTimeAxis.dateAtUnit(x / width);
}

ProcessEnergyChartModel::Readout ProcessEnergyChartModel::readout(std::optional<double> hoverX,
                                                                  double chartWidth) const {
    const WallTime at = instant(hoverX, chartWidth);
    // A hover over the placeholder isn't reported as one, matching instant, which ignores hoverX
    // there.
    Readout row{CachedFormatters::clockTime(at), hoverX.has_value() && !showsPlaceholder(), {}};
    const auto& series = derived_->sortedSeries;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const auto value = EnergySeriesShaping::closestValue(series[i], at);
        if (!value) continue;
        // The item carries the series index rather than its place in the row. When a series
        // without a close value is skipped, the later ones still match their palette colour.
        row.items.push_back({i, CachedFormatters::wattageCompact(*value, 1, false)});
    }
    return row;
}

// Grades are merged into one label by summarizedQuality, while the percentage is computed
// separately. Both texts share these two parts and differ only in wording, with the symbols
// spelled out for speech.
ProcessEnergyChartModel::Caption ProcessEnergyChartModel::qualityCaption(
    const EnergySummaries& summaries) {
    std::vector<HistoricalValueQuality> grades;
    grades.reserve(summaries.size());
    for (const auto& [name, summary] : summaries) grades.push_back(summary.quality);
    const std::string label{attributionQualityLabel(summarizedQuality(grades))};
    const std::string percent = std::to_string(attributionCoveragePercent(summaries));
    return {label + " \u00B7 " + percent + "% attribution coverage",
            label + ", " + percent + " percent attribution coverage"};
}

std::string ProcessEnergyChartModel::accessibilitySummary() const {
    std::string text = "Top processes by energy: ";
    const auto& entries = derived_->sortedEntries;
    // Entries are taken in the record's own order with no sorting here; without entries, only the
    // introductory words remain.
    for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 3); ++i) {
        if (i > 0) text += ", ";
        text += ProcessDisplayName::label(entries[i].name) + " " +
                CachedFormatters::energy(entries[i].energyWh);
    }
    return text;
}

const Color& ProcessEnergyChartModel::axisLabelColor() { return SystemColors::primary(); }

}  // namespace pelmox
