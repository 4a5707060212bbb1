#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Charts/ChartTimeAxis.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// One component of the component power chart over the samples of its window.
struct ComponentSeries {
    std::string id;     // "cpu", "gpu", "ane", "ram" or "other"
    std::string label;  // "CPU", "GPU", "ANE", "RAM" or "Other"
    Color color;
    // Watts per sample, in the samples' order; absent where the sample lacks the value.
    std::vector<std::optional<double>> values;
    // The last element of `values`; absent without samples.
    std::optional<double> lastValue;
};

// Everything the component power chart derives from its samples, built in one walk over them.
// Component values are charted as the history stores them; non-finite values stay in the
// series and are skipped by the totals, scales and drawing.
struct ComponentDerived {
    static inline const char* const otherID = "other";

    // Always the five series, in the order cpu, gpu, ane, ram, other.
    std::vector<ComponentSeries> series;
    std::vector<WallTime> timestamps;
    // The newest system consumption among the samples.
    std::optional<double> latestConsumptionW;
    std::vector<bool> gapFlags;  // the samples' precededByGap
    ChartTimeAxis axis;          // idle gaps collapsed unless `showIdleTime`

    static ComponentDerived build(const PowerSampleList& samples, bool showIdleTime);

    // What the whole machine draws at a sample: power in minus battery power (at least 0) when
    // the input is measured; unknown on external power without that measure; on battery the
    // battery's discharge (0 while it reads as charging). Absent when not a finite number.
    static std::optional<double> systemConsumptionW(const PowerSample& sample);
    // The consumption the five components leave over, at least 0; absent when the consumption
    // or any component value is unknown.
    static std::optional<double> otherW(const PowerSample& sample,
                                        std::optional<double> consumptionW);
};

}  // namespace pelmox
