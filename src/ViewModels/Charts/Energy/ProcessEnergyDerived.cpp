/*
 * Turns per-process energy series into everything the chart needs to draw, and memoizes the
 * result. The build ranks the qualifying consumers and copies the winners' series in time order,
 * but takes the time range, gap threshold and axis from the whole input, so a process that is not
 * charted can still widen the time axis. Callers that go through the memo share one process-wide
 * entry, and its key must cover each input that can change the result.
 */
#include "ViewModels/Charts/Energy/ProcessEnergyDerived.h"

#include <algorithm>

#include "Models/History/UnixTime.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"
#include "ViewModels/Charts/Energy/EnergyConsumerRanking.h"
#include "ViewModels/Charts/Energy/EnergySeriesShaping.h"
#include "ViewModels/Charts/Energy/OneEntryMemo.h"

namespace pelmox {
namespace {

// Holds its inputs by value, not by reference, because the memo outlives the call that supplied
// them.
struct DerivedKey {
    EnergySeries data;
    EnergySummaries summaries;
    HistoryTimeScale timeScale = HistoryTimeScale::tenMinutes;
    bool showIdleTime = true;
};

// The lookup and the build counter must reach the same instance, so both go through this
// function-local static, which is constructed on first use.
OneEntryMemo<DerivedKey, ProcessEnergyDerived>& derivedMemo() {
    static OneEntryMemo<DerivedKey, ProcessEnergyDerived> memo;
    return memo;
}

std::vector<ProcessEnergyDerived::Entry> chartedEntries(const EnergySeries& data,
                                                        const EnergySummaries& summaries) {
    std::vector<ProcessEnergyDerived::Entry> entries;
    for (const auto& [name, points] : data) {
        if (!EnergyConsumerRanking::qualifies(name, points, summaries)) continue;
        const auto summary = summaries.find(name);
        // A stored summary wins over the points; integrating is the fallback for a series that has
        // none.
        const double energy =
            summary != summaries.end()
                ? summary->second.energyWh
                : HistoricalEnergyMath::integrate(
                      points, EnergyConsumerRanking::integrationMaximumInterval)
                      .wattHours;
        entries.push_back({name, energy});
    }
    // Sorting comes before the cut so that the smallest consumers are dropped: 5, 9, 5, 7 and 1 Wh
    // become 9, 7, 5, 5.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.energyWh > b.energyWh; });
    if (entries.size() > ProcessEnergyDerived::maxSeries) {
        entries.resize(ProcessEnergyDerived::maxSeries);
    }
    return entries;
}

// Every point time of every series, ascending, in seconds since the reference date.
std::vector<double> allStamps(const EnergySeries& data) {
    std::vector<double> stamps;
    for (const auto& [name, points] : data) {
        for (const auto& point : points) stamps.push_back(referenceDateSeconds(point.first));
    }
    std::sort(stamps.begin(), stamps.end());
    return stamps;
}

}  // namespace

// With one point or none both ends are equal, and the floor turns that span of 0 into 1.
double ProcessEnergyDerived::timeSpan() const {
    return std::max(1.0, secondsBetween(timeMin, timeMax));
}

ProcessEnergyDerived ProcessEnergyDerived::build(const EnergySeries& data,
                                                 const EnergySummaries& summaries,
                                                 bool showIdleTime, WallTime now) {
    ProcessEnergyDerived derived;
    derived.sortedEntries = chartedEntries(data, summaries);
    double largest = 0.01;
    for (const auto& entry : derived.sortedEntries) {
        derived.sortedNames.push_back(entry.name);
        // The name came from a key of this same map, so at() finds it. The series is copied
        // because the input is const and may be out of order.
        auto series = data.at(entry.name);
        std::stable_sort(series.begin(), series.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& point : series) largest = std::max(largest, point.second);
        derived.sortedSeries.push_back(std::move(series));
    }
    derived.maxValue = largest;

    derived.timeMin = now;
    derived.timeMax = now;
    bool anyPoint = false;
    for (const auto& [name, points] : data) {
        for (const auto& point : points) {
            // The first point replaces `now` instead of being compared with it; otherwise a chart
            // of old data would stretch to the present.
            derived.timeMin = anyPoint ? std::min(derived.timeMin, point.first) : point.first;
            derived.timeMax = anyPoint ? std::max(derived.timeMax, point.first) : point.first;
            anyPoint = true;
        }
    }
    derived.gapThreshold =
        EnergySeriesShaping::gapThreshold(secondsBetween(derived.timeMin, derived.timeMax));
    // Stamps of all processes are merged, so a pause in one process is no gap on the axis while
    // another has points there.
    const auto stamps = EnergySeriesShaping::thinnedStamps(allStamps(data));
    derived.chartTimeAxis =
        ChartTimeAxis::withThreshold(stamps, derived.gapThreshold, !showIdleTime);
    return derived;
}

std::shared_ptr<const ProcessEnergyDerived> ProcessEnergyDerived::derived(
    const EnergySeries& data, const EnergySummaries& summaries, HistoryTimeScale timeScale,
    bool showIdleTime, WallTime now) {
    return derivedMemo().resolve(
        [&](const DerivedKey& key) {
            // The cheap comparisons come first, so a changed scale or switch skips comparing whole
            // series.
            return key.timeScale == timeScale && key.showIdleTime == showIdleTime &&
                   key.data == data && key.summaries == summaries;
        },
        [&] { return DerivedKey{data, summaries, timeScale, showIdleTime}; },
        [&] { return build(data, summaries, showIdleTime, now); });
}

std::uint64_t ProcessEnergyDerived::builds() { return derivedMemo().builds(); }

}  // namespace pelmox
