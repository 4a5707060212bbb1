#pragma once

#include <string>
#include <vector>

namespace pelmox {

// The watt scale of the per-process and per-agent energy charts: a step from a fixed ladder,
// the scale's top a whole number of steps above 1.1 × the largest value, ticks from 0 to the
// top, and their labels ("0W", "0.05W", "2.5W", "4W").
namespace EnergyChartScale {

// The step for a scale reaching `m` watts: 0.01 up to 0.05, 0.02 up to 0.1, … 20 up to 100,
// else 50. NaN takes the last step.
double yAxisStep(double m);

// The top of the scale for a largest value of `maxValue` watts: the step of 1.1 × maxValue
// times ⌈1.1 × maxValue ÷ step⌉. 1 for a value that is not finite or gives no finite top, so
// a plot's mapping stays finite. 3 W gives 4 W.
double yAxisMax(double maxValue);

// 0, step, 2 × step, … up to the top. [0] when the top is not finite or the ticks would be more
// than `maxTickCount` (a value far outside what a consumer draws).
inline constexpr int maxTickCount = 1000;
std::vector<double> yTicks(double maxValue);

// "0W" for 0; two fraction digits below 0.1 (negatives too); one below 1; none for a whole
// number; else one. Locale-free.
std::string formatYLabel(double watts);

}  // namespace EnergyChartScale
}  // namespace pelmox
