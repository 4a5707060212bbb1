/*
 * Shapes watt series for drawing and reading, with no state kept between calls. The functions are
 * independent steps, except that gapRegions sends its own sorted times through thinnedStamps.
 * Splitting and smoothing go by position in the series, so they rely on the caller's time order,
 * while closestValue scans every point and compares distances.
 */
#include "ViewModels/Charts/Energy/EnergySeriesShaping.h"

#include <algorithm>
#include <cmath>

#include "Models/History/UnixTime.h"

namespace pelmox::EnergySeriesShaping {

// Tests run from the longest span down with strict comparisons, so a span of exactly 86400 s still
// gets 600, and 90000 s gets 1800.
double gapThreshold(double spanSeconds) {
    if (spanSeconds > 172800) return 3600;
    if (spanSeconds > 86400) return 1800;
    if (spanSeconds > 3600) return 600;
    return 180;
}

std::vector<double> thinnedStamps(std::span<const double> sortedStamps) {
    std::vector<double> kept;
    kept.reserve(sortedStamps.size());
    for (double stamp : sortedStamps) {
        // Distance is measured from the last kept stamp, not the previous one: 0, 0.6, 1.2 keeps 0
        // and 1.2. Measured between neighbours, a dense run would collapse to its first stamp.
        if (kept.empty() || stamp - kept.back() > 1.0) kept.push_back(stamp);
    }
    return kept;
}

std::optional<double> closestValue(std::span<const EnergySeriesPoint> points, WallTime target) {
    if (points.empty()) return std::nullopt;
    const EnergySeriesPoint* best = nullptr;
    double bestDistance = 0;
    for (const auto& point : points) {
        const double distance = std::abs(secondsBetween(point.first, target));
        // The strict comparison lets the first of two equally near points win.
        if (!best || distance < bestDistance) {
            best = &point;
            bestDistance = distance;
        }
    }
    if (!(bestDistance < closestValueReach)) return std::nullopt;
    return best->second;
}

std::vector<EnergySeriesPoint> smooth(std::span<const EnergySeriesPoint> points, int window) {
    const std::size_t n = points.size();
    // This also handles the empty series, for which n - 1 below would wrap around.
    if (window < 2 || n <= static_cast<std::size_t>(window)) return {points.begin(), points.end()};
    // running[i] is the sum of the first i values, so any window's sum is one subtraction.
    std::vector<double> running(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) running[i + 1] = running[i] + points[i].second;
    const std::size_t half = static_cast<std::size_t>(window / 2);
    std::vector<EnergySeriesPoint> smoothed;
    smoothed.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The test comes before the subtraction because the indices are unsigned.
        const std::size_t lo = i >= half ? i - half : 0;
        const std::size_t hi = std::min(i + half, n - 1);
        // For values 1, 2, 6, 3 and window 3, the first mean is (1 + 2) / 2 = 1.5 and the second 9
        // / 3 = 3.
        const double mean = (running[hi + 1] - running[lo]) / static_cast<double>(hi - lo + 1);
        smoothed.emplace_back(points[i].first, mean);
    }
    return smoothed;
}

int smoothingWindow(std::size_t pointCount) {
    if (pointCount < 120) return 3;
    // The cap keeps the quotient within int; 400 points give 10.
    return static_cast<int>(std::min<std::size_t>(pointCount / 40, 1u << 30));
}

std::vector<std::vector<EnergySeriesPoint>> splitAtGaps(std::span<const EnergySeriesPoint> points,
                                                        double threshold) {
    std::vector<std::vector<EnergySeriesPoint>> segments;
    if (points.empty()) return segments;
    std::vector<EnergySeriesPoint> current{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (secondsBetween(points[i - 1].first, points[i].first) > threshold) {
            if (current.size() >= 2) segments.push_back(std::move(current));
            // Drops a lone point and also resets the vector after the move, whose content is
            // otherwise unspecified.
            current.clear();
        }
        current.push_back(points[i]);
    }
    // No gap follows the last piece, so the loop never stores it.
    if (current.size() >= 2) segments.push_back(std::move(current));
    return segments;
}

std::vector<CanvasRect> gapRegions(const EnergySeries& data, std::span<const std::string> names,
                                   double threshold, WallTime tMin, double tSpan, double chartW,
                                   double chartH) {
    // Times of all the named series are pooled, so a stretch counts as a gap only when none of
    // them has a point in it.
    std::vector<double> times;
    for (const auto& name : names) {
        const auto found = data.find(name);
        if (found == data.end()) continue;
        for (const auto& point : found->second) times.push_back(referenceDateSeconds(point.first));
    }
    if (times.size() < 2) return {};
    std::sort(times.begin(), times.end());
    const std::vector<double> kept = thinnedStamps(times);
    if (kept.size() < 2) return {};
    const double origin = referenceDateSeconds(tMin);
    std::vector<CanvasRect> regions;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (!(kept[i] - kept[i - 1] > threshold)) continue;
        // With chartW 300, tSpan 600 and stamps 120 s and 420 s after tMin, x is 60 and the width
        // 150. tSpan must not be zero, and nothing is clamped to the plot.
        const double x = chartW * (kept[i - 1] - origin) / tSpan;
        const double end = chartW * (kept[i] - origin) / tSpan;
        regions.push_back({x, 0, end - x, chartH});
    }
    return regions;
}

}  // namespace pelmox::EnergySeriesShaping
