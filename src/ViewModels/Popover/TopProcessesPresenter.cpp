/*
 * Builds the texts of the top-processes list. Ranking and the row limit are left to
 * EnergyConsumerRanking; the code here only formats its results, keeping their order. Caption and
 * energy tip share one window wording, so they cannot disagree about the time span.
 */
#include "ViewModels/Popover/TopProcessesPresenter.h"

#include "Models/CachedFormatters.h"
#include "Platform/Values/NumberText.h"
#include "Services/Attribution/ProcessDisplayName.h"
#include "ViewModels/Charts/Energy/EnergyConsumerRanking.h"

namespace pelmox {

std::string_view TopProcessesPresenter::windowLabel(HistoryTimeScale scale) {
    switch (scale) {
    case HistoryTimeScale::tenMinutes: return "last 10 min";
    case HistoryTimeScale::oneHour: return "last hour";
    case HistoryTimeScale::twelveHours: return "last 12 hours";
    case HistoryTimeScale::today: return "last 24 hours";
    case HistoryTimeScale::sevenDays: return "last 7 days";
    case HistoryTimeScale::thirtyDays: return "last 30 days";
    }
    // Reached only by a value outside the enumerators, which then reads as the shortest window.
    return "last 10 min";
}

std::string TopProcessesPresenter::caption(HistoryTimeScale scale) {
    return "Sorted by current draw \u00B7 energy over " + std::string(windowLabel(scale));
}

std::string TopProcessesPresenter::energyTip(HistoryTimeScale scale) {
    return "Total energy this app consumed over the selected time window (" +
           std::string(windowLabel(scale)) + ").";
}

std::vector<TopProcessesPresenter::Row> TopProcessesPresenter::rows(
    const EnergySeries& data, const EnergySummaries& summaries) {
    std::vector<Row> rows;
    // Data and summaries should cover the window named in the caption, because nothing here checks
    // that they match.
    for (const auto& ranked : EnergyConsumerRanking::rankedConsumers(data, summaries, maxRows)) {
        // Energy carries its unit, while the current draw is a bare number such as "2.4" because
        // the column header already names watts.
        rows.push_back({ProcessDisplayName::label(ranked.name),
                        CachedFormatters::energy(ranked.energyWh), formatFixed(ranked.currentW, 1)});
    }
    return rows;
}

}  // namespace pelmox
