#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The dashboard's card grid as geometry: equal columns and fixed-height rows, cells of a span
// packed first-fit in reading order. Points, the origin at the grid's top-left corner.

// Columns by rows of one cell; a span below 1 counts as 1, one wider than the grid as its width.
struct GridSpan {
    int w = 1;
    int h = 1;
    bool operator==(const GridSpan&) const = default;
};

struct PlacementResult {
    std::vector<CanvasRect> placements;  // one per span, in span order
    CanvasSize totalSize;
    bool operator==(const PlacementResult&) const = default;
};

// The grid as the dashboard lays it out.
struct DashboardGridMetrics {
    static constexpr double spacing = 18;     // between columns and between rows
    static constexpr double cellHeight = 240;
    static constexpr GridSpan cardSpan{2, 2};  // every card, whatever its stored tier
    static constexpr double fallbackWidth = 800;
    // Around the packed cells.
    static constexpr double paddingLeft = 20;
    static constexpr double paddingRight = 20;
    static constexpr double paddingTop = 10;
    static constexpr double paddingBottom = 24;
};

// The width to pack at: `proposed` when it is finite and above 0, else 800.
double clampedGridWidth(std::optional<double> proposed);
// The column count at `width`: four at every width.
int gridColumns(double width);

// First-fit packing: each span takes the first free position, row by row from the top and
// left to right within a row, so a later small span fills an earlier hole. Column width is
// (width − spacing × (columns − 1)) / columns, at least 1.
PlacementResult computePlacements(std::span<const GridSpan> spans, double totalWidth, int columns,
                                  double cellHeight, double spacing);

// The placements of the last few widths, kept while the span of every position stays the same
// (cards of equal span that change places keep them: placements belong to positions). Layout
// passes ask at the width the grid has and at the width of its size hint, so one entry per width
// keeps both without packing again. Main thread only.
class DashboardFlowCache {
  public:
    static constexpr std::size_t widthsKept = 4;

    DashboardFlowCache(double cellHeight, double spacing) : cellHeight_(cellHeight), spacing_(spacing) {}

    // Valid until the next call.
    const PlacementResult& placements(double width, std::span<const GridSpan> spans);

    // How often the packer ran (tests and benchmarks).
    std::uint64_t computations() const { return computations_; }

  private:
    struct Entry {
        double width = 0;
        int columns = 0;
        PlacementResult result;
        std::uint64_t lastUse = 0;
    };

    double cellHeight_;
    double spacing_;
    std::vector<GridSpan> signature_;
    std::vector<Entry> entries_;
    std::uint64_t uses_ = 0;
    std::uint64_t computations_ = 0;
};

}  // namespace pelmox
