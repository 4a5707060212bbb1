/*
 * Derives what the chart and its strip show from the current inputs, settings and isolated series.
 * The setters only store state; the getters work from it on demand, taking their series through
 * the memoised derived data. The scale follows one chain, from the raw maximum to the rounded top
 * to the range and labels, so they agree with each other. The strip's totals use the latest values
 * and the measured rails instead, and ignore isolation and stacking.
 */
#include "ViewModels/Charts/ComponentPower/ComponentPowerChartModel.h"

#include <algorithm>
#include <cmath>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartScale.h"

namespace pelmox {
namespace {

bool isFinite(const std::optional<double>& value) { return value && std::isfinite(*value); }

}  // namespace

ComponentPowerChartModel::Settings ComponentPowerChartModel::Settings::of(
    const PelmoxSettings& settings) {
    // Positional: the order must match the fields of Settings, and as all three are flags a swap
    // would still compile.
    return {settings.showIdleTimeOnGraphs(), settings.chartStackedComponents,
            settings.chartSmoothing};
}

void ComponentPowerChartModel::setInputs(ComponentPowerChartInputs inputs) {
    // A list shares its storage only with a list of the same content: nothing to hash.
    const bool sameSamples = inputs.samples.sharesStorageWith(inputs_.samples);
    // The storage comparison has to come before this move replaces the old samples, and the
    // fingerprint after it, as it reads the new ones.
    inputs_ = std::move(inputs);
    if (!sameSamples) fingerprint_ = SampleFingerprint::of(inputs_.samples);
}

const ComponentDerived& ComponentPowerChartModel::derived() const {
    // The key covers everything the build reads. Anything further that build comes to depend on
    // must join the key, or a stale result could be served.
    return memo_.get(Key{fingerprint_, settings_.showIdleTime}, [this] {
        return ComponentDerived::build(inputs_.samples, settings_.showIdleTime);
    });
}

double ComponentPowerChartModel::socSum() const {
    double sum = 0;
    for (const auto& series : series()) {
        if (series.id != ComponentDerived::otherID && isFinite(series.lastValue)) {
            sum += *series.lastValue;
        }
    }
    return sum;
}

double ComponentPowerChartModel::railBreakout() const {
    const auto& rails = inputs_.systemPowerRails;
    return rails ? rails->breakoutConsumerWatts() : 0;
}

double ComponentPowerChartModel::systemTotal() const {
    // Parts of 9 W and 2 W with a measured 10 W give 11 W; with a measured 15 W they give 15 W.
    // The latest consumption is consulted only when the rails carry no total.
    const double sum = socSum() + railBreakout();
    const auto& rails = inputs_.systemPowerRails;
    std::optional<double> measured;
    if (rails && rails->systemTotalWatts) {
        measured = rails->systemTotalWatts;
    } else {
        measured = latestConsumptionW();
    }
    return measured && *measured > sum ? *measured : sum;
}

std::optional<double> ComponentPowerChartModel::otherCellValue() const {
    for (const auto& series : series()) {
        // socSum skips a missing value, so without this check that component's watts would show up
        // as Other.
        if (series.id != ComponentDerived::otherID && !isFinite(series.lastValue)) {
            return std::nullopt;
        }
    }
    // With a total of 15 W, components of 9 W and rails of 2 W this is 4 W. It can differ from the
    // last value of the "other" series, which knows nothing of the rails.
    return std::max(0.0, systemTotal() - socSum() - railBreakout());
}

std::vector<ComponentPowerChartModel::RailCell> ComponentPowerChartModel::railCells() const {
    std::vector<RailCell> cells;
    const auto& rails = inputs_.systemPowerRails;
    if (!rails) return cells;
    auto add = [&](const char* id, const char* label, const std::optional<double>& watts,
                   double threshold, const Color& color) {
        // Strictly above the threshold, so a rail reading exactly 0.05 W gets no cell, though
        // railBreakout may still count it.
        if (watts && std::isfinite(*watts) && *watts > threshold) {
            cells.push_back({id, label, *watts, color});
        }
    };
    add("tbL", "TB-L", rails->thunderboltLeftWatts, 0.05, ThemeColors::teal());
    add("tbR", "TB-R", rails->thunderboltRightWatts, 0.05, ThemeColors::teal());
    add("pdBright", "SCREEN", rails->pdBrightnessWatts, 0.01, ThemeColors::gold());
    return cells;
}

std::vector<const ComponentSeries*> ComponentPowerChartModel::chartableSeries(
    const std::vector<ComponentSeries>& series) const {
    std::vector<const ComponentSeries*> chartable;
    for (const auto& entry : series) {
        // Isolating "other" is the one way to have it drawn.
        const bool shown = isolatedSeriesID_ ? entry.id == *isolatedSeriesID_
                                             : entry.id != ComponentDerived::otherID;
        if (shown) chartable.push_back(&entry);
    }
    return chartable;
}

double ComponentPowerChartModel::rawMaxValue() const {
    const auto chartable = chartableSeries();
    double highest = minMaxValue;
    if (!settings_.stacked) {
        for (const auto* series : chartable) {
            for (const auto& value : series->values) {
                if (isFinite(value)) highest = std::max(highest, *value);
            }
        }
        return highest;
    }
    // Samples with cpu 5, gpu 3 and then cpu 2, gpu 7 reach 9 when stacked but 7 as outlines. A
    // missing value adds nothing to its stack.
    const std::size_t count = inputs_.samples.size();
    for (std::size_t i = 0; i < count; ++i) {
        double stack = 0;
        for (const auto* series : chartable) {
            if (i < series->values.size() && isFinite(series->values[i])) {
                stack += *series->values[i];
            }
        }
        highest = std::max(highest, stack);
    }
    return highest;
}

double ComponentPowerChartModel::maxValue() const {
    const double raw = rawMaxValue();
    // A raw maximum of 23 has step 5 and gives 25; the floor of 4 has step 1 and stays 4.
    return ChartScale::roundedUpToStep(raw, ChartScale::niceStep(raw));
}

double ComponentPowerChartModel::range() const {
    const double top = maxValue();
    return top > 0.0001 ? top : 0.0001;
}

ComponentPowerChartModel::WattLabels ComponentPowerChartModel::wattLabels() const {
    // The labels are rounded to whole watts, so a top of 25 reads "25 W" with "13 W" at the
    // middle, which really lies at 12.5.
    const double top = maxValue();
    return {ChartScale::formatWatts(top), ChartScale::formatWatts(top * 0.5),
            ChartScale::formatWatts(0)};
}

std::vector<ChartTimeLabels::Label> ComponentPowerChartModel::timeLabels() const {
    const auto& derivedData = derived();
    if (derivedData.timestamps.size() < 2) return {};
    return ChartTimeLabels::fiveLabels(derivedData.axis, derivedData.timestamps);
}

}  // namespace pelmox
