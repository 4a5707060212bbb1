#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

// How the history charts cut a series into the runs they draw as one path each, and the paths of
// those runs. Shared by the component power and the power flow charts.
namespace ChartRuns {

// One flag per sample: no line or band continues through a flagged index. While idle time is
// shown, both indices of every gap range (ChartGapPattern::gapRanges) are flagged, so the sample
// at a gap's start belongs to no run; while it is hidden nothing is (the axis has collapsed the
// gaps and the lines go on across them).
std::vector<bool> gapBreaks(const std::vector<bool>& gapFlags, bool showIdleTime);

// The consecutive sample indices first … last, drawn as one path; never fewer than two.
struct IndexRun {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const IndexRun&) const = default;
};

// The runs of the indices 0 … count − 1. A break index ends the current run and starts the next
// one at that index; an index whose value is missing ends it and starts an empty one. Runs of
// one index are dropped. Flags past the end of `breaks` count as no break.
std::vector<IndexRun> runs(std::size_t count, const std::vector<bool>& breaks);
// The same, where a missing or non-finite value also ends a run; the first
// min(count, values.size()) indices are walked.
std::vector<IndexRun> runs(std::size_t count, const std::vector<bool>& breaks,
                           std::span<const std::optional<double>> values);

// The points of a polyline that columns `columnWidth` wide cannot tell apart, left out: of the
// consecutive points whose x lie in one column, the first, the lowest, the highest and the last
// are kept, in their order. Drawn with columns no wider than a pixel, a line through the kept
// points covers the pixels a line through all of them covers, so a window of thousands of samples
// costs a paint no more than the plot's width in pixels. Points in ascending x; a column width
// that is not positive keeps every point.
// The column width the plots thin with: half a point, a device pixel at twice the scale.
inline constexpr double thinningColumn = 0.5;
std::vector<CanvasPoint> thinnedToColumns(std::vector<CanvasPoint> points, double columnWidth);
// The same in place, keeping the list's storage for its next use.
void thinToColumns(std::vector<CanvasPoint>& points, double columnWidth);
// std::floor, without the library call it takes on a processor of the baseline instruction set:
// thinning asks for one a point.
inline double floorOf(double value) {
    if (!(std::abs(value) < 1e15)) return std::floor(value);
    const auto truncated = static_cast<double>(static_cast<long long>(value));
    return truncated > value ? truncated - 1 : truncated;
}
// The column `x` lies in, as thinning counts them: ⌊x / columnWidth⌋ for a positive width.
// Inline, so a constant width of a power of two divides by multiplying.
inline double columnOf(double x, double columnWidth) { return floorOf(x / columnWidth); }

// The band between the polylines `upper` and `lower` (each in ascending x over the same span,
// `upper` never below `lower` on screen) as closed pieces side by side: cut at multiples of
// `seamStep` points, about every `piecePoints` points of `upper`, each piece runs along the upper
// edge and back along the lower one. Together they cover what the one outline along `upper` and
// back along `lower` covers; with a seam step of whole device pixels their seams leave no
// trace (Canvas::fillPieces). One piece when the band is short.
//
// The history charts fill every area so, with the defaults: pieces of about 64 points, whose
// seams fall on whole device pixels at the scales 1, 1.25, 1.5, 1.75 and 2. Qt's antialiased
// fill walks a pixel row's list of cells for every new cell, so an outline that crosses a row
// many times (a noisy line) costs the square of its crossings, and its rasteriser starts over
// with a larger cell pool whenever one outline outgrows it: short pieces keep both cheap.
inline constexpr double bandSeamStep = 4;
inline constexpr std::size_t bandPiecePoints = 64;
std::vector<CanvasPath> bandPieces(std::span<const CanvasPoint> upper, std::span<const CanvasPoint> lower,
                                   double seamStep = bandSeamStep, std::size_t piecePoints = bandPiecePoints);

// A run's path: the monotone spline through `points` when `smoothed`, else straight lines from
// the first point to each following one. Empty without points.
CanvasPath runPath(std::span<const CanvasPoint> points, bool smoothed);
// The same path's elements appended to `path`: a line of many runs in one path, built in place.
void appendRunPath(CanvasPath& path, std::span<const CanvasPoint> points, bool smoothed);

}  // namespace ChartRuns
}  // namespace pelmox
