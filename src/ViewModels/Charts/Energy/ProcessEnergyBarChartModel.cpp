/*
 * Ranks consumers by energy and turns the ranking into bar rows with texts, colours and fractions.
 * The constructor computes the layout once and keeps only that and the forecast, not the series or
 * summaries. rowContent then combines a row of the layout with the forecast entry of the same
 * name, and accessibilityValue reads the same rows as one sentence.
 */
#include "ViewModels/Charts/Energy/ProcessEnergyBarChartModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "Models/CachedFormatters.h"
#include "Models/TextCase.h"
#include "Services/Attribution/ProcessDisplayName.h"
#include "Services/Insights/ForecastEngine.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/Energy/EnergyChartPalette.h"
#include "ViewModels/Charts/Energy/EnergyConsumerRanking.h"

namespace pelmox {
namespace {

// The collective row's name is no process name, so it bypasses the display name lookup.
std::string barLabel(const std::string& name) {
    return name == ProcessEnergyBarChartModel::otherName ? name : ProcessDisplayName::label(name);
}

}  // namespace

ProcessEnergyBarChartModel::ProcessEnergyBarChartModel(
    EnergySeries data, EnergySummaries summaries,
    std::optional<std::map<std::string, ForecastReadout>> forecast)
    : forecast_(std::move(forecast)), layout_(computeLayout(data, summaries)) {}

ProcessEnergyBarChartModel::Layout ProcessEnergyBarChartModel::computeLayout(
    const EnergySeries& data, const EnergySummaries& summaries) {
    std::vector<std::pair<std::string, double>> entries;
    for (const auto& [name, points] : data) {
        // Sharing this filter with the consumer ranking keeps both on the same set of consumers.
        if (!EnergyConsumerRanking::qualifies(name, points, summaries)) continue;
        const auto summary = summaries.find(name);
        entries.emplace_back(
            name, summary != summaries.end()
                      ? summary->second.energyWh
                      : HistoricalEnergyMath::integrate(
                            points, EnergyConsumerRanking::integrationMaximumInterval)
                            .wattHours);
    }
    // Stability matters here: equal energies keep the order of the series, so tied rows don't swap
    // between rebuilds.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });

    Layout layout;
    for (std::size_t i = 0; i < std::min(entries.size(), maxNamedRows); ++i) {
        // The colour follows the rank, so a consumer that moves up or down changes colour.
        layout.rows.push_back({entries[i].first, entries[i].second, EnergyChartPalette::color(i), 1});
    }
    double other = 0;
    // With four entries or fewer the loop doesn't run, other stays 0 and no collective row is
    // added.
    for (std::size_t i = maxNamedRows; i < entries.size(); ++i) other += entries[i].second;
    if (other > otherThresholdWh) {
        layout.rows.push_back({std::string(otherName), other, SystemColors::secondary(), 0.5});
    }
    layout.barMax = 1.0;
    if (!layout.rows.empty()) {
        // The maximum is searched for because the first row need not be the largest: energies 3,
        // 2, 2, 2, 2, 2 give a collective row of 4, which then fills the bar.
        layout.barMax = std::max_element(layout.rows.begin(), layout.rows.end(),
                                         [](const Row& a, const Row& b) {
                                             return a.energyWh < b.energyWh;
                                         })->energyWh;
    }
    // rowContent divides by barMax, so it must stay above zero even when every row has zero
    // energy. The negated test also catches NaN.
    if (!(layout.barMax > minimumBarMax)) layout.barMax = minimumBarMax;
    return layout;
}

// The row should come from this model's layout, since its fraction is relative to that layout's
// barMax: 3 Wh against 4 gives 0.75. Headline and pill stay empty for the collective row, without
// a forecast, or when the forecast lacks the name.
ProcessEnergyBarChartModel::RowContent ProcessEnergyBarChartModel::rowContent(const Row& row) const {
    const bool isOther = row.name == otherName;
    RowContent content;
    content.label = barLabel(row.name);
    content.energy = CachedFormatters::energy(row.energyWh);
    content.fraction = row.energyWh / layout_.barMax;
    content.hasAppTip = !isOther && !row.name.empty();
    if (isOther || !forecast_) return content;
    const auto readout = forecast_->find(row.name);
    if (readout == forecast_->end()) return content;
    content.headline = readout->second.headline;
    // A readout without a change still shows its headline, just no pill.
    if (readout->second.deltaPct) content.pill = deltaPill(*readout->second.deltaPct);
    return content;
}

ProcessEnergyBarChartModel::DeltaPill ProcessEnergyBarChartModel::deltaPill(double pct) {
    // Sign and tone both follow this integer rather than pct, so the text and its colour can't
    // disagree.
    const std::int64_t n = ForecastEngine::badgeDeltaPct(pct);
    const std::string magnitude = std::to_string(n < 0 ? -n : n);
    if (n > 0) return {"+" + magnitude + "%", ThemeColors::orange()};
    if (n < 0) return {"\u2212" + magnitude + "%", ThemeColors::green()};
    return {magnitude + "%", ThemeColors::green()};
}

std::string ProcessEnergyBarChartModel::accessibilityValue() const {
    if (showsPlaceholder()) return std::string(placeholderAccessibilityValue);
    std::vector<std::string> parts;
    for (const auto& row : layout_.rows) {
        parts.push_back(ProcessDisplayName::label(row.name) + " " +
                        CachedFormatters::energy(row.energyWh));
    }
    return joined(parts, ", ");
}

}  // namespace pelmox
