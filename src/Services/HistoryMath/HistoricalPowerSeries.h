#pragma once

#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "Models/History/PowerSample.h"

// The value series of a power sample whose extremes a chart keeps when it thins the samples.
namespace pelmox::HistoricalPowerDownsampler {

inline constexpr std::size_t kSeriesCount = 17;

// The value series whose extremes survive, most important first: battery power, charge, these
// optional readings, then the component total. The wall-socket estimate is deliberately not
// among them.
inline constexpr std::optional<double> PowerSample::*kOptionalSeries[] = {
    &PowerSample::ecpuW,
    &PowerSample::pcpuW,
    &PowerSample::gpuW,
    &PowerSample::aneW,
    &PowerSample::dramW,
    &PowerSample::systemLoadW,
    &PowerSample::powerInW,
    &PowerSample::temperatureC,
    &PowerSample::systemTotalW,
    &PowerSample::batteryRailW,
    &PowerSample::dcInW,
    &PowerSample::thunderboltLeftW,
    &PowerSample::thunderboltRightW,
    &PowerSample::pdBrightnessW,
};
static_assert(std::size(kOptionalSeries) + 3 == kSeriesCount);

// The first five optional series are the component parts, whose sum is the last series.
inline constexpr std::size_t kComponentParts = 5;
static_assert(kOptionalSeries[0] == &PowerSample::ecpuW &&
              kOptionalSeries[kComponentParts - 1] == &PowerSample::dramW);

inline constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

// The sum of the component parts present, in their order; absent (NaN) when none is.
template <std::size_t... P>
inline double componentTotal(const PowerSample& s, std::index_sequence<P...>) {
    double total = 0;
    bool any = false;
    const auto add = [&](const std::optional<double>& part) {
        total += part.value_or(0);
        any = any || part.has_value();
    };
    (add(s.*kOptionalSeries[P]), ...);
    return any ? total : kAbsent;
}

// Series K of a sample, NaN when absent: NaN fails every extreme check, as absence should.
template <std::size_t K>
inline double seriesValue(const PowerSample& s) {
    if constexpr (K == 0) {
        return s.wattage;
    } else if constexpr (K == 1) {
        return s.batteryPct;
    } else if constexpr (K < kSeriesCount - 1) {
        return (s.*kOptionalSeries[K - 2]).value_or(kAbsent);
    } else {
        return componentTotal(s, std::make_index_sequence<kComponentParts>{});
    }
}

}  // namespace pelmox::HistoricalPowerDownsampler
