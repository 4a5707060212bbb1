/*
 * Passes a component sample through a fixed chain of checks and returns at the first one that
 * settles the result. A rejected sample loses its value and carries a reason. A sample with
 * stalled counters is marked unavailable but keeps its value, since its other figures may still be
 * used.
 */
#include "Models/Power/ComponentPowerValidator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pelmox {
namespace {

ComponentPowerValidation rejected(const char* reason) {
    return {std::nullopt, HistoricalValueQuality::rejected, reason};
}

bool hasNonFiniteOrNegative(const ComponentPower& s) {
    const std::array<double, 5> watts{s.ecpuWatts, s.pcpuWatts, s.gpuWatts, s.aneWatts, s.dramWatts};
    // -0.0 < 0 is false, so negative zero passes.
    return std::any_of(watts.begin(), watts.end(),
                       [](double w) { return !std::isfinite(w) || w < 0; });
}

bool exceedsPhysicalBounds(const ComponentPower& s) {
    using V = ComponentPowerValidator;
    // The sum has its own limit: 25 W ecpu, 55 W pcpu and 80 W gpu each pass, but their 160 W
    // total does not. A figure equal to its bound passes.
    return s.ecpuWatts > V::ecpuBoundW || s.pcpuWatts > V::pcpuBoundW || s.gpuWatts > V::gpuBoundW ||
           s.aneWatts > V::aneBoundW || s.dramWatts > V::dramBoundW || s.totalWatts() > V::totalBoundW;
}

bool exceedsSystemConsumption(const ComponentPower& s, std::optional<double> consumptionW) {
    // Without a finite consumption of at least 1 W there is nothing to compare with, so the check
    // is skipped and does not reject.
    if (!consumptionW || !std::isfinite(*consumptionW) || *consumptionW < 1.0) return false;
    // At 20 W the allowance is 27 W; at 5 W the factor would give 6.75 W, so the 10 W floor
    // applies.
    const double allowance = std::max(1.35 * *consumptionW, 10.0);
    return s.totalWatts() > allowance;
}

}  // namespace

ComponentPowerValidation ComponentPowerValidator::validate(const std::optional<ComponentPower>& sample,
                                                           std::optional<double> systemConsumptionW) {
    if (!sample) {
        return {std::nullopt, HistoricalValueQuality::unavailable,
                "IOReport component telemetry unavailable"};
    }
    // Must come before the bound checks: a NaN fails every greater-than test and would slip
    // through them.
    if (hasNonFiniteOrNegative(*sample)) return rejected("non-finite or negative component rail");
    if (exceedsPhysicalBounds(*sample)) {
        return rejected("component aggregate exceeds physical rail bounds");
    }
    if (exceedsSystemConsumption(*sample, systemConsumptionW)) {
        return rejected("component aggregate exceeds whole-system consumption");
    }
    if (!sample->cpuAndMemoryAvailable) {
        return {sample, HistoricalValueQuality::unavailable, "CPU and DRAM energy counters stalled"};
    }
    return {sample, HistoricalValueQuality::measured, std::nullopt};
}

}  // namespace pelmox
