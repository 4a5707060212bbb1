#include "ViewModels/Dashboard/CardBodyValues.h"

#include <cmath>

#include <algorithm>

#include "Models/CachedFormatters.h"
#include "Models/Power/PowerState.h"
#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Values/NumberText.h"
#include "Services/Attribution/ProcessDisplayName.h"
#include "ViewModels/Charts/Energy/EnergyConsumerRanking.h"
#include "ViewModels/Popover/AdapterSectionPresenter.h"
#include "ViewModels/Shared/SevenDayHistoryNoticeModel.h"

namespace pelmox {

HistoryTimeScale SystemPowerCardValues::scale(const PelmoxSettings& settings) { return settings.historyTimeScale; }

std::optional<bool> SystemPowerCardValues::batteryChargeDirection(const std::optional<PowerState>& current) {
    // The comparison is negated rather than written as "less than" so that a NaN wattage also
    // gives no direction. Exactly 0.5 W counts as flow, 0.3 W does not, and -12 W gives false.
    if (!current || !(std::fabs(current->smoothedWattage) >= chargeDirectionThreshold_W)) return std::nullopt;
    return current->smoothedWattage > 0;
}

HistoryCardShows SystemPowerCardValues::shows(HistoryTimeScale scale, bool hasDayOfHistory, std::size_t sampleCount) {
    // The notice takes precedence, whatever the number of samples.
    if (showsSevenDayHistoryNotice(scale, hasDayOfHistory)) return HistoryCardShows::notice;
    return sampleCount < 2 ? HistoryCardShows::standIn : HistoryCardShows::chart;
}

std::string_view SystemPowerCardValues::qualityNote(const std::optional<ComponentPower>& componentPower) {
    if (!componentPower) return "Component data unavailable";
    return componentPower->cpuAndMemoryAvailable ? "Validated component rails" : "CPU/RAM unavailable";
}

double HistoricalChartCardValues::minHeight(Chart chart) { return chart == Chart::powerFlow ? 258 : 110; }

// Unlike the system power card, a single sample is enough for the chart here; only the notice or
// an empty series holds it back.
HistoryCardShows HistoricalChartCardValues::shows(HistoryTimeScale scale, bool hasDayOfHistory,
                                                  std::size_t sampleCount) {
    if (showsSevenDayHistoryNotice(scale, hasDayOfHistory)) return HistoryCardShows::notice;
    return sampleCount == 0 ? HistoryCardShows::standIn : HistoryCardShows::chart;
}

std::string_view HistoricalChartCardValues::coverageNote(Chart chart) {
    return chart == Chart::powerFlow ? "Battery flow inferred \u00B7 system inferred" : "Battery level measured";
}

MetricHeadlineContent HabitScoreCardValues::headline(const std::string& grade, const Color& gradeColor) {
    MetricHeadlineContent content;
    content.primary = grade;
    content.subtitle = "overall grade";
    content.accent = gradeColor;
    return content;
}

std::vector<MetricRowContent> HabitScoreCardValues::factorRows(const std::map<std::string, std::string>& factors) {
    static constexpr std::pair<const char*, const char*> known[] = {
        {"Charge Depth", "arrow.up.and.down.circle.fill"},
        {"Temperature", "thermometer.medium"},
        {"High SoC Exposure", "arrow.up.circle.fill"},
        {"Cycle Pattern", "arrow.triangle.2.circlepath"},
        {"Data Confidence", "checkmark.shield.fill"},
    };
    std::vector<MetricRowContent> rows;
    // Walking the fixed table rather than the map gives the card's own order, since the map would
    // yield its names alphabetically. Names must match exactly, and a factor that is missing
    // leaves no gap.
    for (const auto& [name, icon] : known) {
        const auto found = factors.find(name);
        if (found == factors.end()) continue;
        MetricRowContent row;
        row.icon = icon;
        row.label = name;
        row.value = found->second;
        row.mono = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

bool EnergyCardValues::showsNotice(HistoryTimeScale scale, bool hasDayOfHistory) {
    return showsSevenDayHistoryNotice(scale, hasDayOfHistory);
}

double TopProcessesCardValues::tickOpacity(double currentW, double maxW) {
    // The floor on the divisor avoids dividing by zero when nothing draws power. A draw of 2 W
    // against 8 W gives 0.25, while 0.4 W gives 0.05 and is lifted to 0.15.
    const double ratio = currentW / (maxW > 0.0001 ? maxW : 0.0001);
    // A ratio that is not a number reads as idle.
    return std::isnan(ratio) ? minimumTickOpacity : std::max(ratio, minimumTickOpacity);
}

std::vector<TopProcessesCardValues::Row> TopProcessesCardValues::rows(const EnergySeries& series,
                                                                      const EnergySummaries& summaries) {
    const auto ranked = EnergyConsumerRanking::rankedConsumers(series, summaries, maxRows);
    double maxW = 0;
    // The largest draw must be known before the first tick is worked out, hence the separate pass.
    // A NaN draw loses this comparison and leaves the maximum as it was.
    for (const auto& consumer : ranked) maxW = std::max(maxW, consumer.currentW);
    std::vector<Row> rows;
    rows.reserve(ranked.size());
    for (const auto& consumer : ranked) {
        rows.push_back({ProcessDisplayName::label(consumer.name), CachedFormatters::energy(consumer.energyWh),
                        formatFixed(consumer.currentW, 1), tickOpacity(consumer.currentW, maxW)});
    }
    return rows;
}

MacModel HistoricalChartCardValues::activeMacModel(const SandboxConfig::Values& sandbox, MacModel detected) {
    // The popover's history section makes the same choice.
    return pelmox::activeMacModel(sandbox, detected);
}

}  // namespace pelmox
