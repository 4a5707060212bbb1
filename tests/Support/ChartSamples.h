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

// Component watts of one sample; absent ones were not measured.
struct ComponentWatts {
    std::optional<double> ecpu;
    std::optional<double> pcpu;
    std::optional<double> gpu;
    std::optional<double> ane;
    std::optional<double> dram;
};
// A component power chart sample `seconds` after 2026-01-01 00:00 UTC; on battery unless
// `external`.
PowerSample componentSample(double seconds, ComponentWatts watts, double wattage = -10,
                            std::optional<double> powerInW = std::nullopt, bool external = false,
                            bool precededByGap = false);

// A forecast line from (seconds, value) pairs.
ForecastSeries forecastLine(std::vector<std::pair<double, double>> points, std::string readout);

}  // namespace pelmox::test
