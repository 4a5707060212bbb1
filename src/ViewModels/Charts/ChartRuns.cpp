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
