/*
 * Builds energy histories and summaries for chart tests from plain numbers, with every time given
 * in seconds and converted by chartDate in energyPoint.
 */
#include "Support/EnergySamples.h"

#include "Support/ChartSamples.h"

namespace pelmox::test {

EnergySeriesPoint energyPoint(double seconds, double watts) { return {chartDate(seconds), watts}; }

std::vector<EnergySeriesPoint> energyPoints(std::vector<std::pair<double, double>> pairs) {
    std::vector<EnergySeriesPoint> points;
    for (const auto& [seconds, watts] : pairs) points.push_back(energyPoint(seconds, watts));
    return points;
}

std::vector<EnergySeriesPoint> evenPoints(double start, double step, int count,
                                          const std::function<double(int)>& watts) {
    std::vector<EnergySeriesPoint> points;
    // Each time is computed from the start, so rounding does not add up: start 100, step 60 and
    // count 3 give 100, 160 and 220 seconds. A count of zero gives no points.
    for (int i = 0; i < count; ++i) points.push_back(energyPoint(start + step * i, watts(i)));
    return points;
}

// The values are stored as given and not checked against each other; the average stays 0 unless
// passed, whatever the energy and duration.
TrackedEnergySummary energySummary(double energyWh, double observed, double averageWatts,
                                   double coverageRatio, HistoricalValueQuality quality) {
    TrackedEnergySummary summary;
    summary.energyWh = energyWh;
    summary.observedDuration = observed;
    summary.averageWatts = averageWatts;
    summary.coverageRatio = coverageRatio;
    summary.quality = quality;
    return summary;
}

ProcessEnergyChartInputs threeConsumers() {
    ProcessEnergyChartInputs inputs;
    inputs.data = {
        {"Safari", energyPoints({{0, 1}, {300, 3}, {600, 2}})},
        {"Xcode", energyPoints({{0, 0.5}, {100, 0.5}, {600, 0.5}})},
        {"Mail", energyPoints({{0, 0.2}, {100, 0.2}})},
    };
    inputs.timeScale = HistoryTimeScale::tenMinutes;
    return inputs;
}

}  // namespace pelmox::test
