#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// One energy consumer (a process, or an AI agent by id) as the top-consumer lists show it.
// Watt-hours and watts.
struct RankedConsumer {
    std::string name;
    double energyWh = 0;
    double avgW = 0;
    double currentW = 0;  // the mean of its points in the last 90 s (see currentWatts)
    bool operator==(const RankedConsumer&) const = default;
};

// Which consumers draw the most power now, for the top-process lists of the popover and the
// dashboard, and the filter the energy charts share with it.
namespace EnergyConsumerRanking {

inline constexpr double recentWindowSeconds = 90;
// Longer intervals between points count as missing when a series is integrated.
inline constexpr double integrationMaximumInterval = 300;

// A consumer is charted and ranked when its series has at least 2 points and, while any
// summaries exist, it has one of its own.
bool qualifies(const std::string& name, std::span<const EnergySeriesPoint> points,
               const EnergySummaries& summaries);

// The mean watts of the points at or after `latest` − `recentWindow` seconds; 0 without any.
double currentWatts(std::span<const EnergySeriesPoint> points, WallTime latest,
                    double recentWindow);

// At most `limit` qualifying consumers (a negative limit gives none), highest current power
// first, then most energy; equal in both keep the series' order (by name). Energy and average
// come from a consumer's summary when it has one, else from integrating its series (the
// average over the observed time). The 90 s window of current power ends at the newest point
// of any qualifying consumer, so a consumer that stopped reporting earlier reads 0.
//
// Memoised for the whole process in one entry keyed by the full content of the three inputs:
// repeated calls with the same inputs return the stored rows, any change rebuilds them.
std::vector<RankedConsumer> rankedConsumers(const EnergySeries& data,
                                            const EnergySummaries& summaries, int limit);

// How many rankings were built rather than taken from the memo (test hook).
std::uint64_t rankingBuilds();

}  // namespace EnergyConsumerRanking
}  // namespace pelmox
