/*
 * Turns power samples into the five chart series, the newest known consumption and the time axis.
 * One loop adds exactly one entry per sample to each series, the stamps and the gap flags, so an
 * index means the same sample in all of them. The axis is built last because it reads the finished
 * stamps and flags.
 */
#include "ViewModels/Charts/ComponentPower/ComponentDerived.h"

#include <cmath>

#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

std::optional<double> finiteOrNone(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The larger of 0 and `value`; a NaN gives 0.
double atLeastZero(double value) { return value > 0 ? value : 0; }

std::optional<double> cpuW(const PowerSample& sample) {
    // Half a sum would chart as a falsely low CPU value, so both parts must be present.
    if (!sample.ecpuW || !sample.pcpuW) return std::nullopt;
    return *sample.ecpuW + *sample.pcpuW;
}

ComponentSeries emptySeries(const char* id, const char* label, const Color& color,
                            std::size_t count) {
    ComponentSeries series{id, label, color, {}, std::nullopt};
    series.values.reserve(count);
    return series;
}

}  // namespace

std::optional<double> ComponentDerived::systemConsumptionW(const PowerSample& sample) {
    // Measured input is used whatever externalConnected says. Positive wattage is charging: 30 W
    // in with 10 W into the battery leaves 20 W, and 5 W in with −12 W gives 17 W.
    if (sample.powerInW) return finiteOrNone(atLeastZero(*sample.powerInW - sample.wattage));
    if (sample.externalConnected) return std::nullopt;
    return finiteOrNone(sample.wattage <= 0 ? -sample.wattage : 0);
}

std::optional<double> ComponentDerived::otherW(const PowerSample& sample,
                                               std::optional<double> consumptionW) {
    if (!consumptionW) return std::nullopt;
    double parts = 0;
    for (const auto& part : {sample.ecpuW, sample.pcpuW, sample.gpuW, sample.aneW, sample.dramW}) {
        // One unknown part makes the whole remainder unknown; otherwise its watts would be counted
        // as Other. With 20 W consumed and parts of 13 W the rest is 7 W, and parts of 25 W give
        // 0.
        if (!part || !std::isfinite(*part)) return std::nullopt;
        parts += *part;
    }
    return atLeastZero(*consumptionW - parts);
}

ComponentDerived ComponentDerived::build(const PowerSampleList& samples, bool showIdleTime) {
    const std::size_t count = samples.size();
    ComponentDerived derived;
    derived.series = {
        emptySeries("cpu", "CPU", ThemeColors::blue(), count),
        emptySeries("gpu", "GPU", ThemeColors::purple(), count),
        emptySeries("ane", "ANE", ThemeColors::silver(), count),
        emptySeries("ram", "RAM", ThemeColors::rust(), count),
        emptySeries(otherID, "Other", ThemeColors::beige(), count),
    };
    derived.timestamps.reserve(count);
    derived.gapFlags.reserve(count);
    // These references follow the order of the list above and hold only while no series is added
    // to or removed from the vector.
    auto& cpu = derived.series[0].values;
    auto& gpu = derived.series[1].values;
    auto& ane = derived.series[2].values;
    auto& ram = derived.series[3].values;
    auto& other = derived.series[4].values;
    for (const auto& sample : samples) {
        const auto consumption = systemConsumptionW(sample);
        cpu.push_back(cpuW(sample));
        gpu.push_back(sample.gpuW);
        ane.push_back(sample.aneW);
        ram.push_back(sample.dramW);
        other.push_back(otherW(sample, consumption));
        // Samples without a consumption leave the earlier one in place, unlike lastValue below,
        // which is absent when the final sample lacks the value.
        if (consumption) derived.latestConsumptionW = consumption;
        derived.timestamps.push_back(sample.timestamp);
        derived.gapFlags.push_back(sample.precededByGap);
    }
    for (auto& series : derived.series) {
        if (!series.values.empty()) series.lastValue = series.values.back();
    }
    derived.axis = ChartTimeAxis::withGapFlags(derived.timestamps, derived.gapFlags, !showIdleTime);
    return derived;
}

}  // namespace pelmox
