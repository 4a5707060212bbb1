#pragma once

#include <functional>
#include <vector>

#include "Services/History/EnergyHistorySnapshot.h"
#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"

namespace pelmox::test {

// A point `seconds` after 2026-01-01 00:00 UTC (ChartSamples' chartDate).
EnergySeriesPoint energyPoint(double seconds, double watts);
// (seconds, watts) pairs as points.
std::vector<EnergySeriesPoint> energyPoints(std::vector<std::pair<double, double>> pairs);
// `count` points `step` seconds apart from `start`, each `watts(i)`.
std::vector<EnergySeriesPoint> evenPoints(double start, double step, int count,
                                          const std::function<double(int)>& watts);
// A summary of `energyWh` over `observed` seconds.
TrackedEnergySummary energySummary(double energyWh, double observed = 600, double averageWatts = 0,
                                   double coverageRatio = 1,
                                   HistoricalValueQuality quality = HistoricalValueQuality::estimated);

// Safari (0, 300, 600 s), Xcode (0, 100, 600 s) and Mail, which stops at 100 s so nothing of it
// lies close to the end; over ten minutes.
ProcessEnergyChartInputs threeConsumers();

}  // namespace pelmox::test
