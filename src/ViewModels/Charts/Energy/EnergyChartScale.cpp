/*
 * Derives the energy charts' watt axis from the largest value: step, top, ticks and labels.
 * yAxisMax and yTicks repeat the same calculation, so a change to one must be made in the other or
 * the last tick leaves the top.
 */
#include "ViewModels/Charts/Energy/EnergyChartScale.h"

#include <array>
#include <cmath>
#include <utility>

#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::EnergyChartScale {

// The first limit not below m wins, so the ladder must stay ascending.
double yAxisStep(double m) {
    // (highest value the step serves, step)
    static constexpr std::array<std::pair<double, double>, 11> ladder{{
        {0.05, 0.01}, {0.1, 0.02}, {0.25, 0.05}, {0.5, 0.1}, {1, 0.2}, {2, 0.5},
        {5, 1}, {12, 2}, {25, 5}, {50, 10}, {100, 20},
    }};
    for (const auto& [limit, step] : ladder) {
        if (m <= limit) return step;
    }
    return 50;
}

double yAxisMax(double maxValue) {
    // The tenth of headroom comes before the step is chosen: 10 W reaches 11, takes step 2 and
    // gives 12.
    const double reach = maxValue * 1.1;
    const double step = yAxisStep(reach);
    const double top = step * std::ceil(reach / step);
    return std::isfinite(top) ? top : 1;
}

std::vector<double> yTicks(double maxValue) {
    const double reach = maxValue * 1.1;
    const double step = yAxisStep(reach);
    const double top = step * std::ceil(reach / step);
    const auto count = truncatedInteger<int>(top / step);
    if (!std::isfinite(top) || !count || *count < 0 || *count > maxTickCount) return {0};
    std::vector<double> ticks;
    ticks.reserve(static_cast<std::size_t>(*count) + 1);
    // Multiplying instead of adding up the step keeps rounding errors from accumulating.
    for (int i = 0; i <= *count; ++i) ticks.push_back(step * i);
    return ticks;
}

std::string formatYLabel(double watts) {
    if (watts == 0) return "0W";
    if (watts < 0.1) return formatFixed(watts, 2) + "W";
    if (watts < 1) return formatFixed(watts, 1) + "W";
    if (watts == std::round(watts)) return formatFixed(watts, 0) + "W";
    return formatFixed(watts, 1) + "W";
}

}  // namespace pelmox::EnergyChartScale
