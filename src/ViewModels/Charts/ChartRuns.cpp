#include "ViewModels/Charts/ChartRuns.h"

#include <algorithm>
#include <cmath>

#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Charts/MonotoneSpline.h"

namespace pelmox::ChartRuns {
namespace {

// Walks the indices with `present(i)` telling whether index i has a value.
template <typename Present>
std::vector<IndexRun> splitRuns(std::size_t count, const std::vector<bool>& breaks,
                                Present present) {
    std::vector<IndexRun> kept;
    std::optional<std::size_t> start;  // first index of the current run, if it has one
    auto close = [&](std::size_t end) {
        if (start && end > *start + 1) kept.push_back({*start, end - 1});
    };
    for (std::size_t i = 0; i < count; ++i) {
        const bool isBreak = i < breaks.size() && breaks[i];
        if (!present(i)) {
            close(i);
            start.reset();
        } else if (isBreak || !start) {
            close(i);
            start = i;
        }
    }
    close(count);
    return kept;
}

}  // namespace

std::vector<bool> gapBreaks(const std::vector<bool>& gapFlags, bool showIdleTime) {
    std::vector<bool> breaks(gapFlags.size(), false);
    if (!showIdleTime) return breaks;
    for (const auto& range : ChartGapPattern::gapRanges(gapFlags)) {
        breaks[static_cast<std::size_t>(range.start)] = true;
        breaks[static_cast<std::size_t>(range.end)] = true;
    }
    return breaks;
}

std::vector<IndexRun> runs(std::size_t count, const std::vector<bool>& breaks) {
    return splitRuns(count, breaks, [](std::size_t) { return true; });
}

std::vector<IndexRun> runs(std::size_t count, const std::vector<bool>& breaks,
                           std::span<const std::optional<double>> values) {
    return splitRuns(std::min(count, values.size()), breaks, [&](std::size_t i) {
        return values[i].has_value() && std::isfinite(*values[i]);
    });
}

std::vector<CanvasPoint> thinnedToColumns(std::vector<CanvasPoint> points, double columnWidth) {
    if (!(columnWidth > 0) || points.size() < 5) return points;
    std::size_t kept = 0;
    std::size_t start = 0;
    while (start < points.size()) {
        const double column = std::floor(points[start].x / columnWidth);
        std::size_t end = start + 1;  // one past the column's last point
        std::size_t lowest = start;
        std::size_t highest = start;
        for (; end < points.size() && std::floor(points[end].x / columnWidth) == column; ++end) {
            if (points[end].y < points[lowest].y) lowest = end;
            if (points[end].y > points[highest].y) highest = end;
        }
        // Ascending and without repeats: first, the extremes in their order, last.
        std::size_t picks[] = {start, std::min(lowest, highest), std::max(lowest, highest), end - 1};
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0 && picks[i] == picks[i - 1]) continue;
            points[kept++] = points[picks[i]];
        }
        start = end;
    }
    points.resize(kept);
    return points;
}

CanvasPath runPath(std::span<const CanvasPoint> points, bool smoothed) {
    if (smoothed) return MonotoneSpline::path(points);
    CanvasPath path;
    if (points.empty()) return path;
    path.reserve(points.size());
    path.moveTo(points.front());
    for (const auto& point : points.subspan(1)) path.lineTo(point);
    return path;
}

}  // namespace pelmox::ChartRuns
