#pragma once

#include <vector>

#include "Models/History/ForecastSeries.h"
#include "Models/History/PowerSample.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox::test {

// A battery chart sample `seconds` after 2026-01-01 00:00 UTC.
PowerSample chartSample(double seconds, double batteryPct, bool externalConnected = false,
                        bool isCharging = false, bool precededByGap = false);
WallTime chartDate(double seconds);

// A forecast line from (seconds, value) pairs.
ForecastSeries forecastLine(std::vector<std::pair<double, double>> points, std::string readout);

}  // namespace pelmox::test
