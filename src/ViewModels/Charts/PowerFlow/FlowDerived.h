#pragma once

#include <optional>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "ViewModels/Charts/ChartTimeAxis.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// Everything the power flow chart derives from its samples, built in one walk over them: the
// power coming in, the load the system draws (negative, below the zero line) and the battery's
// net power, on a scale symmetric about zero. Every list has one entry per sample, in order.
struct FlowDerived {
    // Each sample's powerInW; absent where it was not measured.
    std::vector<std::optional<double>> powerIn;
    // wattage − powerInW (0 when missing): always present, negative while the system draws.
    std::vector<std::optional<double>> load;
    // Each sample's wattage: positive while the battery charges.
    std::vector<double> net;
    std::vector<WallTime> timestamps;
    // From zero to the top (and to the bottom) of the scale: the largest finite magnitude of the
    // three series, at least `minHalfRange`, rounded up to whole steps of niceStep(2 × peak).
    double halfRange = 20;
    std::vector<bool> gapFlags;  // the samples' precededByGap
    ChartTimeAxis axis;          // idle gaps collapsed unless `showIdleTime`

    static FlowDerived build(const PowerSampleList& samples, double minHalfRange, bool showIdleTime);
};

}  // namespace pelmox
