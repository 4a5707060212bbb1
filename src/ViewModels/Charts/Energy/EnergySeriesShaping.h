#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Services/History/EnergyHistorySnapshot.h"
#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The steps that turn an energy consumer's watt series into what its chart draws and reads:
// the gap threshold of a time span, stamps thinned to one a second, splitting at gaps, the
// shaded gap regions, moving-average smoothing and the value nearest an instant. Pure; any
// thread. Points are (time, watts); "in time order" means ascending time.
namespace EnergySeriesShaping {

// The longest interval between two points that is not a gap, for a chart spanning
// `spanSeconds`: 180 s up to an hour, 600 s up to a day, 1800 s up to two days, else 3600 s.
double gapThreshold(double spanSeconds);

// Ascending `stamps` (seconds) with every stamp within 1 s of the last one kept left out.
std::vector<double> thinnedStamps(std::span<const double> sortedStamps);

// The value of the point nearest `target` (the earlier one on a tie), when it lies less than
// 120 s away; none otherwise or for an empty series.
inline constexpr double closestValueReach = 120;
std::optional<double> closestValue(std::span<const EnergySeriesPoint> points, WallTime target);

// A centred moving average over 2 × (window ÷ 2) + 1 points, truncated at both ends; each point
// keeps its time. The series unchanged when `window` < 2 or it has no more points than `window`.
// Linear in the points (running sums). Values are expected finite.
std::vector<EnergySeriesPoint> smooth(std::span<const EnergySeriesPoint> points, int window);

// The window a drawn segment is smoothed with: 3 below 120 points, else a fortieth of them.
int smoothingWindow(std::size_t pointCount);

// The series (in time order) cut wherever the next point lies more than `threshold` seconds
// after the previous one; pieces of fewer than 2 points are dropped.
std::vector<std::vector<EnergySeriesPoint>> splitAtGaps(std::span<const EnergySeriesPoint> points,
                                                        double threshold);

// One rectangle of the plot's full height for each interval longer than `threshold` seconds
// between the thinned, sorted times of the points of `names` in `data`, placed linearly: x =
// chartW × (t − tMin) ÷ tSpan. None with fewer than 2 distinct times.
std::vector<CanvasRect> gapRegions(const EnergySeries& data, std::span<const std::string> names,
                                   double threshold, WallTime tMin, double tSpan, double chartW,
                                   double chartH);

}  // namespace EnergySeriesShaping
}  // namespace pelmox
