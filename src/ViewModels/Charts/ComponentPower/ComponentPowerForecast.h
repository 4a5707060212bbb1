#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/ForecastSeries.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerChartModel.h"

namespace pelmox {

// The component power chart's forecast strip under the plot and what assistive technologies
// hear of the chart.
namespace ComponentPowerForecast {

// A change in percent as its badge shows it.
struct Badge {
    std::string text;  // "+13%", "−4%", "0%"; "—" for a change that is not a finite number
    Color color;       // rust for a rise, green for none or a fall
    bool operator==(const Badge&) const = default;
};

// One component's line: its label and colour, the readout's headline and its change.
struct Row {
    std::string label;
    Color color;
    std::string headline;
    std::optional<Badge> badge;
    bool operator==(const Row&) const = default;
};

// The label and colour of a strip key ("ecpu", "pcpu", "gpu", "ane", "dram"); none for others.
std::optional<std::pair<std::string, Color>> componentMeta(const std::string& key);

Badge deltaBadge(double deltaPct);

// The rows in the order E-CPU, P-CPU, GPU, ANE, RAM, for the keys that have a readout; keys
// outside the strip are left out.
std::vector<Row> rows(const std::map<std::string, ForecastReadout>& forecast);

// What assistive technologies read of the chart as a whole.
inline constexpr const char* accessibilityLabel = "Component power over time";
// "Currently 12 watts total, over 2 minutes"; "Collecting data" with fewer than two samples.
std::string accessibilitySummary(const ComponentPowerChartModel& model);

}  // namespace ComponentPowerForecast
}  // namespace pelmox
