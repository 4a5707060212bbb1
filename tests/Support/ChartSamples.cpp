/*
 * Builds power samples and forecast lines for tests from offsets in seconds. Times go through
 * chartDate, so a sample and a forecast point given the same offset fall on the same instant.
 */
#include "Support/ChartSamples.h"

#include "Models/History/UnixTime.h"

namespace pelmox::test {

// The base is the start of 2026 in UTC, so an offset of 60 gives 00:01. The result is dereferenced
// unchecked: offsets must stay within what dateFromUnixSeconds can convert.
WallTime chartDate(double seconds) { return *dateFromUnixSeconds(1767225600 + seconds); }

PowerSample chartSample(double seconds, double batteryPct, bool externalConnected, bool isCharging,
                        bool precededByGap) {
    PowerSample sample;
    sample.timestamp = chartDate(seconds);
    sample.batteryPct = batteryPct;
    sample.externalConnected = externalConnected;
    sample.isCharging = isCharging;
    sample.precededByGap = precededByGap;
    return sample;
}

PowerSample componentSample(double seconds, ComponentWatts watts, double wattage,
                            std::optional<double> powerInW, bool external, bool precededByGap) {
    // Battery level and charging state are fixed at 50 and false.
    PowerSample sample = chartSample(seconds, 50, external, false, precededByGap);
    sample.ecpuW = watts.ecpu;
    sample.pcpuW = watts.pcpu;
    sample.gpuW = watts.gpu;
    sample.aneW = watts.ane;
    sample.dramW = watts.dram;
    sample.wattage = wattage;
    sample.powerInW = powerInW;
    return sample;
}

ForecastSeries forecastLine(std::vector<std::pair<double, double>> points, std::string readout) {
    ForecastSeries series;
    for (const auto& [seconds, value] : points) series.points.push_back({chartDate(seconds), value});
    series.readout = std::move(readout);
    return series;
}

}  // namespace pelmox::test
