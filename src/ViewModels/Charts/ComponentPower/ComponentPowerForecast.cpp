/*
 * Turns forecast readouts and the chart's samples into the texts and colours of the strip and the
 * spoken summary. rows walks a fixed key list instead of the map, whose own order would be
 * alphabetical, and combines componentMeta for label and colour with deltaBadge for the change.
 * The spoken summary is independent of the forecast and reads the model directly.
 */
#include "ViewModels/Charts/ComponentPower/ComponentPowerForecast.h"

#include <chrono>
#include <cmath>

#include "Platform/Values/NumericConversion.h"
#include "Services/Insights/ForecastEngine.h"
#include "Utilities/ThemeColors.h"

namespace pelmox::ComponentPowerForecast {
namespace {

constexpr const char* kDash = "\u2014";
// Sets the order of the rows. A key added here also needs a branch in componentMeta, because rows
// dereferences its result without a check.
constexpr const char* kKeys[] = {"ecpu", "pcpu", "gpu", "ane", "dram"};

// A value that roundedInteger gives no integer for reads as a dash.
std::string roundedOrDash(double value) {
    const auto rounded = roundedInteger<long long>(value);
    return rounded ? std::to_string(*rounded) : kDash;
}

}  // namespace

std::optional<std::pair<std::string, Color>> componentMeta(const std::string& key) {
    if (key == "ecpu") return std::pair{std::string("E-CPU"), ThemeColors::blue()};
    if (key == "pcpu") return std::pair{std::string("P-CPU"), ThemeColors::blue()};
    if (key == "gpu") return std::pair{std::string("GPU"), ThemeColors::purple()};
    if (key == "ane") return std::pair{std::string("ANE"), ThemeColors::silver()};
    if (key == "dram") return std::pair{std::string("RAM"), ThemeColors::rust()};
    return std::nullopt;
}

Badge deltaBadge(double deltaPct) {
    // An unknown change is not "no change".
    if (!std::isfinite(deltaPct)) return {kDash, SystemColors::secondary()};
    const auto badge = ForecastEngine::deltaBadge(deltaPct);
    const std::string text = badge.sign + std::to_string(badge.magnitude) + "%";
    return {text, badge.isIncrease ? ThemeColors::rust() : ThemeColors::green()};
}

std::vector<Row> rows(const std::map<std::string, ForecastReadout>& forecast) {
    std::vector<Row> result;
    for (const char* key : kKeys) {
        const auto found = forecast.find(key);
        if (found == forecast.end()) continue;
        const auto meta = componentMeta(key);
        const auto& readout = found->second;
        std::optional<Badge> badge;
        // A readout without a change gets no badge at all, while a change that is present but not
        // finite gets a badge with a dash.
        if (readout.deltaPct) badge = deltaBadge(*readout.deltaPct);
        result.push_back({meta->first, meta->second, readout.headline, badge});
    }
    return result;
}

std::string accessibilitySummary(const ComponentPowerChartModel& model) {
    const auto& samples = model.inputs().samples;
    if (samples.size() < 2) return "Collecting data";
    const std::chrono::duration<double> span = samples.back().timestamp - samples.front().timestamp;
    // A wall clock set back could make the span negative, so it is held at 0. A span of 130 s
    // gives 2.17 and reads as 2 minutes.
    const double minutes = std::max(span.count(), 0.0) / 60;
    return "Currently " + roundedOrDash(model.systemTotal()) + " watts total, over " +
           roundedOrDash(minutes) + " minutes";
}

}  // namespace pelmox::ComponentPowerForecast
