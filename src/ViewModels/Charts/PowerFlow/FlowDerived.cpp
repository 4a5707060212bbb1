/*
 * Walks the samples once to fill parallel lists and track the largest magnitude, from which the
 * symmetric scale follows. The time axis comes last, as it needs the finished timestamps and gap
 * flags.
 */
#include "ViewModels/Charts/PowerFlow/FlowDerived.h"

#include <cmath>

#include "ViewModels/Charts/ChartScale.h"

namespace pelmox {
namespace {

// Raises `peak` to the magnitude of `value`; NaN and infinities leave it, so the scale stays
// finite whatever the history holds.
void raiseFlowPeak(double& peak, double value) {
    if (std::isfinite(value) && std::abs(value) >= peak) peak = std::abs(value);
}

}  // namespace

FlowDerived FlowDerived::build(const PowerSampleList& samples, double minHalfRange, bool showIdleTime) {
    const std::size_t count = samples.size();
    FlowDerived derived;
    derived.powerIn.reserve(count);
    derived.load.reserve(count);
    derived.net.reserve(count);
    derived.timestamps.reserve(count);
    derived.gapFlags.reserve(count);
    double peak = minHalfRange;
    for (const auto& sample : samples) {
        derived.powerIn.push_back(sample.powerInW);
        // Charging at 20 W with 60 W coming in gives 20 - 60 = -40, the system's draw.
        derived.load.push_back(sample.wattage - sample.powerInW.value_or(0.0));
        derived.net.push_back(sample.wattage);
        derived.timestamps.push_back(sample.timestamp);
        derived.gapFlags.push_back(sample.precededByGap);
        if (sample.powerInW) raiseFlowPeak(peak, *sample.powerInW);
        // The entry was pushed just above, so it holds a value.
        raiseFlowPeak(peak, *derived.load.back());
        raiseFlowPeak(peak, sample.wattage);
    }
    // The step is chosen for twice the peak because the scale spans both sides of zero.
    derived.halfRange = ChartScale::roundedUpToStep(peak, ChartScale::niceStep(2 * peak));
    derived.axis = ChartTimeAxis::withGapFlags(derived.timestamps, derived.gapFlags, !showIdleTime);
    return derived;
}

}  // namespace pelmox
