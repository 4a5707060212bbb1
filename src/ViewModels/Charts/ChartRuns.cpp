#include "ViewModels/Charts/ChartRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Charts/MonotoneSpline.h"

namespace pelmox::ChartRuns {
namespace {

// Walks the indices with `present(i)` telling whether index i has a value.
template <typename Present>
std::vector<IndexRun> splitRuns(std::size_t count, const std::vector<bool>& breaks,
                                Present present) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<IndexRun> kept;
    std::size_t start = none;  // first index of the current run, if it has one
    auto close = [&](std::size_t end) {
        if (start != none && end > start + 1) kept.push_back({start, end - 1});
    };
    for (std::size_t i = 0; i < count; ++i) {
        const bool isBreak = i < breaks.size() && breaks[i];
        if (!present(i)) {
            close(i);
            start = none;
        } else if (isBreak || start == none) {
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

namespace {

// Thins `points` (at least one) in place, `columnOf` giving an x's column; each point's column
// is taken once.
template <typename ColumnOf>
void thinInPlace(std::vector<CanvasPoint>& points, ColumnOf columnOf) {
    const std::size_t count = points.size();
    std::size_t kept = 0;
    std::size_t start = 0;
    double column = columnOf(points[0].x);
    while (start < count) {
        std::size_t end = start + 1;  // one past the column's last point
        std::size_t lowest = start;
        std::size_t highest = start;
        double next = column;
        for (; end < count; ++end) {
            next = columnOf(points[end].x);
            if (next != column) break;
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
        column = next;
    }
    points.resize(kept);
}

}  // namespace

void thinToColumns(std::vector<CanvasPoint>& points, double columnWidth) {
    if (!(columnWidth > 0) || points.size() < 5) return;
    // Multiplying by the inverse of a power of two is dividing by it, and cheaper.
    int exponent = 0;
    if (std::frexp(columnWidth, &exponent) == 0.5) {
        const double inverse = 1 / columnWidth;
        thinInPlace(points, [inverse](double x) { return floorOf(x * inverse); });
    } else {
        thinInPlace(points, [columnWidth](double x) { return columnOf(x, columnWidth); });
    }
}

std::vector<CanvasPoint> thinnedToColumns(std::vector<CanvasPoint> points, double columnWidth) {
    thinToColumns(points, columnWidth);
    return points;
}

namespace {

// The edge's height at `x`, between the points that enclose it.
double edgeAt(std::span<const CanvasPoint> edge, double x) {
    const auto after = std::lower_bound(edge.begin(), edge.end(), x,
                                        [](const CanvasPoint& point, double at) { return point.x < at; });
    if (after == edge.begin()) return edge.front().y;
    if (after == edge.end()) return edge.back().y;
    const CanvasPoint& right = *after;
    const CanvasPoint& left = *(after - 1);
    if (right.x == x || right.x == left.x) return right.y;
    return left.y + (right.y - left.y) * (x - left.x) / (right.x - left.x);
}

// The points of `edge` strictly between `from` and `to`: a band of thousands of points is cut
// into many pieces, each of which looks only at its own.
std::span<const CanvasPoint> within(std::span<const CanvasPoint> edge, double from, double to) {
    const auto first = std::upper_bound(edge.begin(), edge.end(), from,
                                        [](double at, const CanvasPoint& point) { return at < point.x; });
    const auto last = std::lower_bound(first, edge.end(), to,
                                       [](const CanvasPoint& point, double at) { return point.x < at; });
    return {first, last};
}

// The piece of the band from `from` to `to`: along the upper edge, then back along the lower.
CanvasPath bandPiece(std::span<const CanvasPoint> upper, std::span<const CanvasPoint> lower, double from,
                     double to) {
    CanvasPath piece;
    piece.moveTo({from, edgeAt(lower, from)});
    piece.lineTo({from, edgeAt(upper, from)});
    for (const auto& point : within(upper, from, to)) piece.lineTo(point);
    piece.lineTo({to, edgeAt(upper, to)});
    piece.lineTo({to, edgeAt(lower, to)});
    const auto lowerWithin = within(lower, from, to);
    for (auto it = lowerWithin.rbegin(); it != lowerWithin.rend(); ++it) piece.lineTo(*it);
    piece.close();
    return piece;
}

}  // namespace

std::vector<CanvasPath> bandPieces(std::span<const CanvasPoint> upper, std::span<const CanvasPoint> lower,
                                   double seamStep, std::size_t piecePoints) {
    std::vector<CanvasPath> pieces;
    if (upper.empty() || lower.empty()) return pieces;
    const double start = std::min(upper.front().x, lower.front().x);
    const double end = std::max(upper.back().x, lower.back().x);
    std::vector<double> seams{start};
    if (seamStep > 0 && piecePoints > 0) {
        for (std::size_t i = piecePoints; i < upper.size(); i += piecePoints) {
            const double seam = std::ceil(upper[i].x / seamStep) * seamStep;
            if (seam > seams.back() && seam < end) seams.push_back(seam);
        }
    }
    seams.push_back(end);
    for (std::size_t i = 1; i < seams.size(); ++i) pieces.push_back(bandPiece(upper, lower, seams[i - 1], seams[i]));
    return pieces;
}

CanvasPath runPath(std::span<const CanvasPoint> points, bool smoothed) {
    CanvasPath path;
    path.reserve(points.size());
    appendRunPath(path, points, smoothed);
    return path;
}

void appendRunPath(CanvasPath& path, std::span<const CanvasPoint> points, bool smoothed) {
    if (smoothed) {
        MonotoneSpline::appendPath(path, points);
        return;
    }
    if (points.empty()) return;
    path.moveTo(points.front());
    for (const auto& point : points.subspan(1)) path.lineTo(point);
}

}  // namespace pelmox::ChartRuns
