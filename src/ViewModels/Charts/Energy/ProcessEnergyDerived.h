#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Models/History/HistoryTimeScale.h"
#include "Services/History/EnergyHistorySnapshot.h"
#include "ViewModels/Charts/ChartTimeAxis.h"

namespace pelmox {

// What the energy chart draws, derived once from its series: the (at most four) consumers with
// the most energy, their series in time order, the value scale's largest value, the time range,
// the gap threshold and the time axis.
struct ProcessEnergyDerived {
    static constexpr std::size_t maxSeries = 4;

    struct Entry {
        std::string name;
        double energyWh = 0;
        bool operator==(const Entry&) const = default;
    };

    // Most energy first (ties keep the series' order); series i of the chart is entry i.
    std::vector<Entry> sortedEntries;
    std::vector<std::string> sortedNames;
    // Parallel to sortedNames: each series sorted by time.
    std::vector<std::vector<EnergySeriesPoint>> sortedSeries;
    // The largest watt value of the charted series as stored, at least 0.01.
    double maxValue = 0.01;
    // Earliest and latest point of every series given, charted or not; both `now` without any.
    WallTime timeMin;
    WallTime timeMax;
    double gapThreshold = 180;
    // Gaps collapsed when idle time is hidden.
    ChartTimeAxis chartTimeAxis;

    // timeMax − timeMin in seconds, at least 1.
    double timeSpan() const;

    // The derivation itself: consumers filtered as EnergyConsumerRanking::qualifies, energy from
    // the summary or by integrating the series; axis stamps thinned to one a second.
    static ProcessEnergyDerived build(const EnergySeries& data, const EnergySummaries& summaries,
                                      bool showIdleTime, WallTime now);

    // The same through a memo of one entry shared by every energy chart in the process, keyed by
    // the full content of the inputs (`now` aside, which only an empty chart reads), so
    // re-evaluating a chart with unchanged inputs costs one comparison.
    static std::shared_ptr<const ProcessEnergyDerived> derived(const EnergySeries& data,
                                                               const EnergySummaries& summaries,
                                                               HistoryTimeScale timeScale,
                                                               bool showIdleTime, WallTime now);
    // How many derivations the memo built (test hook).
    static std::uint64_t builds();
};

}  // namespace pelmox
