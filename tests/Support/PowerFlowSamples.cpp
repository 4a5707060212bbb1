/*
 * Builds power flow chart data for tests in stages: single samples, a minute-spaced series of
 * them, the inputs that wrap a series, and a model already loaded with those inputs.
 */
#include "Support/PowerFlowSamples.h"

#include "Support/ChartSamples.h"

namespace pelmox::test {

PowerSample flowSample(double seconds, double wattage, std::optional<double> powerInW, bool precededByGap) {
    // Both flags follow the readings: a measured 0 W coming in still sets the first, while a net
    // of exactly 0 W leaves the second false.
    PowerSample sample = chartSample(seconds, 50, powerInW.has_value(), wattage > 0, precededByGap);
    sample.wattage = wattage;
    sample.powerInW = powerInW;
    return sample;
}

std::vector<PowerSample> flowSamples(const std::vector<double>& net, std::optional<double> powerInW) {
    std::vector<PowerSample> samples;
    // Three values land at 0, 60 and 120 seconds.
    for (std::size_t i = 0; i < net.size(); ++i) samples.push_back(flowSample(60.0 * i, net[i], powerInW));
    return samples;
}

PowerFlowChartInputs flowInputs(const std::vector<PowerSample>& samples) {
    PowerFlowChartInputs inputs;
    inputs.samples = PowerSampleList(samples);
    return inputs;
}

PowerFlowChartModel flowModelOf(const std::vector<PowerSample>& samples, PowerFlowChartModel::Settings settings) {
    PowerFlowChartModel model;
    model.setSettings(settings);
    model.setInputs(flowInputs(samples));
    return model;
}

}  // namespace pelmox::test
