/*
 * Ranks energy consumers by their recent power draw. rankedConsumers asks a memo shared by its
 * calls and runs buildRanking when the inputs differ from the remembered ones. A build first finds
 * the newest point among qualifying consumers, then measures each of them against that common
 * time, sorts the rows and cuts them to the limit.
 */
#include "ViewModels/Charts/Energy/EnergyConsumerRanking.h"

#include <algorithm>
#include <optional>

#include "Models/History/UnixTime.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"
#include "ViewModels/Charts/Energy/OneEntryMemo.h"

namespace pelmox::EnergyConsumerRanking {
namespace {

// Holds the inputs by value, so a later call can be compared with what the remembered ranking was
// built from.
struct RankingKey {
    EnergySeries data;
    EnergySummaries summaries;
    int limit = 0;
};

OneEntryMemo<RankingKey, std::vector<RankedConsumer>>& rankingMemo() {
    static OneEntryMemo<RankingKey, std::vector<RankedConsumer>> memo;
    return memo;
}

// Consumers that do not qualify are skipped, so they cannot shift the reference time. With none
// qualifying the result is empty, and so is the ranking.
std::optional<WallTime> latestPointTime(const EnergySeries& data,
                                        const EnergySummaries& summaries) {
    std::optional<WallTime> latest;
    for (const auto& [name, points] : data) {
        if (!qualifies(name, points, summaries)) continue;
        for (const auto& point : points) {
            if (!latest || point.first > *latest) latest = point.first;
        }
    }
    return latest;
}

RankedConsumer rankedRow(const std::string& name, std::span<const EnergySeriesPoint> points,
                         const EnergySummaries& summaries, WallTime latest) {
    RankedConsumer row{name, 0, 0, currentWatts(points, latest, recentWindowSeconds)};
    // A summary takes precedence over integrating the points, but the current watts come from the
    // points in either case.
    if (const auto summary = summaries.find(name); summary != summaries.end()) {
        row.energyWh = summary->second.energyWh;
        row.avgW = summary->second.averageWatts;
        return row;
    }
    const auto integrated = HistoricalEnergyMath::integrate(points, integrationMaximumInterval);
    row.energyWh = integrated.wattHours;
    // Average over the time actually collected: 2 Wh in 1800 s gives 2 × 3600 / 1800 = 4 W. With
    // no collected time it is 0, which avoids a division by zero.
    row.avgW = integrated.collectedSeconds > 0
                   ? integrated.wattHours * 3600 / integrated.collectedSeconds
                   : 0;
    return row;
}

std::vector<RankedConsumer> buildRanking(const EnergySeries& data,
                                         const EnergySummaries& summaries, int limit) {
    std::vector<RankedConsumer> rows;
    const auto latest = latestPointTime(data, summaries);
    if (!latest) return rows;
    for (const auto& [name, points] : data) {
        if (qualifies(name, points, summaries)) {
            rows.push_back(rankedRow(name, points, summaries, *latest));
        }
    }
    // Highest current draw first, then highest energy. The stable sort leaves full ties in the
    // order of the data.
    std::stable_sort(rows.begin(), rows.end(), [](const RankedConsumer& a, const RankedConsumer& b) {
        if (a.currentW != b.currentW) return a.currentW > b.currentW;
        return a.energyWh > b.energyWh;
    });
    // Relies on rankedConsumers having raised the limit to at least 0; a negative one would turn
    // into a huge size and cut nothing.
    if (rows.size() > static_cast<std::size_t>(limit)) rows.resize(static_cast<std::size_t>(limit));
    return rows;
}

}  // namespace

bool qualifies(const std::string& name, std::span<const EnergySeriesPoint> points,
               const EnergySummaries& summaries) {
    // A single point spans no time to integrate over. Empty summaries mean no filtering by name,
    // not that nobody qualifies.
    if (points.size() < 2) return false;
    return summaries.empty() || summaries.contains(name);
}

double currentWatts(std::span<const EnergySeriesPoint> points, WallTime latest,
                    double recentWindow) {
    double sum = 0;
    std::size_t count = 0;
    for (const auto& [time, watts] : points) {
        // The window is measured from the time passed in, not from the consumer's own last point,
        // so one that went quiet earlier drops to 0. With a window of 60 s, 8 W from 100 s ago is
        // ignored and 4 W from 30 s ago gives 4.
        if (secondsBetween(time, latest) <= recentWindow) {
            sum += watts;
            ++count;
        }
    }
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

std::vector<RankedConsumer> rankedConsumers(const EnergySeries& data,
                                            const EnergySummaries& summaries, int limit) {
    // Clamped before the key is compared, so negative limits and 0 count as the same request and
    // give an empty ranking.
    limit = std::max(limit, 0);
    const auto rows = rankingMemo().resolve(
        [&](const RankingKey& key) {
            // The limit is compared first, which spares the costlier comparison of the series when
            // it already differs.
            return key.limit == limit && key.data == data && key.summaries == summaries;
        },
        [&] { return RankingKey{data, summaries, limit}; },
        [&] { return buildRanking(data, summaries, limit); });
    // The caller receives its own copy and can change it without touching the remembered ranking.
    return *rows;
}

std::uint64_t rankingBuilds() { return rankingMemo().builds(); }

}  // namespace pelmox::EnergyConsumerRanking
