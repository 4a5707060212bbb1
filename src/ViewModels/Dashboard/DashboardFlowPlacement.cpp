/*
 * Packs spans of cells into a grid with a fixed number of columns and remembers the results for
 * recent widths. The cache first compares the asked spans with those its entries were made for and
 * drops the entries when they differ. It then looks for an entry of the same width and column
 * count, and runs the packer only when there is none. The packer marks the cells it hands out in
 * an occupancy grid local to the call, so the cache alone holds state between calls.
 */
#include "ViewModels/Dashboard/DashboardFlowPlacement.h"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace pelmox {
namespace {

// Occupied cells, one row of flags per grid row, grown downward as cells are taken.
class Occupancy {
  public:
    explicit Occupancy(int columns) : columns_(columns) {}

    // The caller keeps column + span.w within the column count: the flags of a row are indexed
    // without a check.
    bool isFree(int column, int row, GridSpan span) const {
        for (int dy = 0; dy < span.h; ++dy) {
            const auto y = static_cast<std::size_t>(row + dy);
            if (y >= rows_.size()) return true;  // rows below are empty
            for (int dx = 0; dx < span.w; ++dx) {
                if (rows_[y][static_cast<std::size_t>(column + dx)]) return false;
            }
        }
        return true;
    }

    void take(int column, int row, GridSpan span) {
        const auto needed = static_cast<std::size_t>(row + span.h);
        if (rows_.size() < needed) rows_.resize(needed, std::vector<bool>(static_cast<std::size_t>(columns_)));
        for (int dy = 0; dy < span.h; ++dy) {
            for (int dx = 0; dx < span.w; ++dx) {
                rows_[static_cast<std::size_t>(row + dy)][static_cast<std::size_t>(column + dx)] = true;
            }
        }
    }

  private:
    int columns_;
    std::vector<std::vector<bool>> rows_;
};

}  // namespace

double clampedGridWidth(std::optional<double> proposed) {
    // The finite test is needed beside the sign test, because NaN <= 0 is false and NaN would pass
    // as a width.
    if (!proposed || !std::isfinite(*proposed) || *proposed <= 0) return DashboardGridMetrics::fallbackWidth;
    return *proposed;
}

int gridColumns(double) { return 4; }

// Four columns, spans 3×1, 2×1, 1×1: the first takes row 0 from column 0, the second does not
// fit beside it and goes to row 1, the third fills the hole at column 3 of row 0:
//   row 0: A A A C
//   row 1: B B . .
PlacementResult computePlacements(std::span<const GridSpan> spans, double totalWidth, int columns,
                                  double cellHeight, double spacing) {
    const int cols = std::max(columns, 1);
    if (spans.empty()) return {{}, {totalWidth, 0}};
    // At width 800 with 4 columns and spacing 18 this is (800 - 54) / 4 = 186.5. Below a width of
    // 58 the floor of 1 applies, and the cells then reach past totalWidth.
    const double columnWidth = std::max((totalWidth - spacing * (cols - 1)) / cols, 1.0);
    Occupancy occupied(cols);
    PlacementResult result;
    result.placements.reserve(spans.size());
    int rowsUsed = 0;
    for (const GridSpan& asked : spans) {
        const GridSpan span{std::min(cols, std::max(asked.w, 1)), std::max(asked.h, 1)};
        // Each span searches again from the top row, which is how a later one finds a hole left
        // further up.
        int row = 0;
        int column = 0;
        // Ends: a span never wider than the grid fits at column 0 of the first empty row.
        for (;; ++row) {
            // The start columns at which the span still fits: 0, 1 and 2 for a span of 2 in 4
            // columns. The clamp above keeps this range from being empty.
            const auto columnsInRow = std::views::iota(0, cols - span.w + 1);
            const auto fit = std::ranges::find_if(columnsInRow, [&](int c) { return occupied.isFree(c, row, span); });
            if (fit != columnsInRow.end()) {
                column = *fit;
                break;
            }
        }
        occupied.take(column, row, span);
        result.placements.push_back({(columnWidth + spacing) * column, (cellHeight + spacing) * row,
                                     std::max(columnWidth * span.w + spacing * (span.w - 1), 1.0),
                                     std::max(cellHeight * span.h + spacing * (span.h - 1), 1.0)});
        rowsUsed = std::max(rowsUsed, row + span.h);
    }
    result.totalSize = {totalWidth, cellHeight * rowsUsed + spacing * std::max(rowsUsed - 1, 0)};
    return result;
}

const PlacementResult& DashboardFlowCache::placements(double width, std::span<const GridSpan> spans) {
    if (!std::ranges::equal(spans, signature_)) {
        signature_.assign(spans.begin(), spans.end());
        entries_.clear();
    }
    const int columns = gridColumns(width);
    // A counter serves as the clock for lastUse, so the entry used longest ago has the smallest
    // value.
    ++uses_;
    const auto kept = std::ranges::find_if(
        entries_, [&](const Entry& entry) { return entry.width == width && entry.columns == columns; });
    if (kept != entries_.end()) {
        kept->lastUse = uses_;
        return kept->result;
    }
    Entry entry{width, columns, computePlacements(spans, width, columns, cellHeight_, spacing_), uses_};
    ++computations_;
    if (entries_.size() < widthsKept) {
        entries_.push_back(std::move(entry));
        return entries_.back().result;
    }
    const auto oldest = std::ranges::min_element(entries_, {}, &Entry::lastUse);
    *oldest = std::move(entry);
    return oldest->result;
}

}  // namespace pelmox
