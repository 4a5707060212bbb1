/*
 * Checks how card spans are packed into the dashboard's four-column grid, how odd widths and spans
 * are clamped, and when a cached layout is reused. The packer returns one rectangle per span, in
 * the order of the spans, and the total size. The cache takes a width and the spans, and its
 * computation counter tells a reused layout from a new one.
 */
#include "ViewModels/Dashboard/DashboardFlowPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pelmox {
namespace {

using Metrics = DashboardGridMetrics;

// Takes the column count from the same width it passes on, with the dashboard's own row height of
// 240 and spacing of 18.
PlacementResult pack(const std::vector<GridSpan>& spans, double width) {
    return computePlacements(spans, width, gridColumns(width), Metrics::cellHeight, Metrics::spacing);
}

TEST(DashboardFlowPlacementTest, TwoCardsSideBySidePerBandOfTwoRows) {
    struct Case {
        double width;
        int cards;
        double cardWidth;
        double secondX;
        double height;
    };
    // colW = (width − 54) / 4; a card is 2 colW + 18 wide, the second of a band starts at
    // 2 (colW + 18); bands are 498 tall and start every 516.
    const Case cases[] = {
        {1000, 5, 491, 509, 1530},
        {1000, 4, 491, 509, 1014},
        {1000, 1, 491, 509, 498},
        {1240, 14, 611, 629, 14 * 240 + 13 * 18},
        {800, 2, 391, 409, 498},
    };
    // At width 1000, colW is 946 / 4 = 236.5, so a card is 491 wide and the second starts at 509.
    // Five cards need three bands: 2 * 516 + 498 = 1530.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.cards);
        const std::vector<GridSpan> spans(static_cast<std::size_t>(c.cards), Metrics::cardSpan);
        const PlacementResult result = pack(spans, c.width);
        ASSERT_EQ(result.placements.size(), spans.size());
        for (int k = 0; k < c.cards; ++k) {
            const CanvasRect& cell = result.placements[static_cast<std::size_t>(k)];
            EXPECT_DOUBLE_EQ(cell.x, k % 2 == 0 ? 0 : c.secondX) << k;
            // Integer division gives the band: card 3 is in band 1, at 516.
            EXPECT_DOUBLE_EQ(cell.y, 516.0 * (k / 2)) << k;
            EXPECT_DOUBLE_EQ(cell.width, c.cardWidth) << k;
            EXPECT_DOUBLE_EQ(cell.height, 498) << k;
        }
        EXPECT_DOUBLE_EQ(result.totalSize.width, c.width);
        EXPECT_DOUBLE_EQ(result.totalSize.height, c.height);
    }
}

TEST(DashboardFlowPlacementTest, FirstFitFillsEarlierHolesWithLaterSpans) {
    // The first span leaves one free column in row 0. The second needs two and goes to row 1; the
    // third fits the hole and goes back up to x = 3 * 254.5 = 763.5.
    const PlacementResult result = pack({{3, 1}, {2, 1}, {1, 1}}, 1000);
    ASSERT_EQ(result.placements.size(), 3u);
    EXPECT_EQ(result.placements[0], (CanvasRect{0, 0, 3 * 236.5 + 36, 240}));
    EXPECT_EQ(result.placements[1], (CanvasRect{0, 258, 2 * 236.5 + 18, 240}));
    EXPECT_EQ(result.placements[2], (CanvasRect{3 * 254.5, 0, 236.5, 240}));
    EXPECT_DOUBLE_EQ(result.totalSize.height, 2 * 240 + 18);
}

TEST(DashboardFlowPlacementTest, OddSpansAndWidthsAreClamped) {
    // Wider than the grid: the grid's width. Zero or less: one cell.
    PlacementResult result = pack({{9, 1}, {0, -3}}, 1000);
    EXPECT_EQ(result.placements[0], (CanvasRect{0, 0, 1000, 240}));
    // In row 1, as the clamped first span fills all of row 0.
    EXPECT_EQ(result.placements[1], (CanvasRect{0, 258, 236.5, 240}));

    // Narrower than the gaps: columns floor at 1 point and still step by colW + spacing.
    result = pack({{1, 1}, {1, 1}, {2, 2}}, 40);
    // (40 - 54) / 4 is -3.5, so colW becomes 1 and the step 19. The third card starts at 38 and is
    // 2 * 1 + 18 = 20 wide, which reaches past the given width.
    EXPECT_EQ(result.placements[0], (CanvasRect{0, 0, 1, 240}));
    EXPECT_EQ(result.placements[1], (CanvasRect{19, 0, 1, 240}));
    EXPECT_EQ(result.placements[2], (CanvasRect{38, 0, 20, 498}));

    // No spans: nothing placed, no height.
    result = pack({}, 1000);
    EXPECT_TRUE(result.placements.empty());
    EXPECT_EQ(result.totalSize, (CanvasSize{1000, 0}));

    // Absent, zero, negative, infinite and NaN widths all fall back to 800; a small positive one
    // such as 1.5 is kept.
    for (const std::optional<double> width : {std::optional<double>{}, std::optional(0.0), std::optional(-20.0),
                                              std::optional(std::numeric_limits<double>::infinity()),
                                              std::optional(std::nan(""))}) {
        EXPECT_EQ(clampedGridWidth(width), 800);
    }
    EXPECT_EQ(clampedGridWidth(1.5), 1.5);
    EXPECT_EQ(gridColumns(1), 4);
    EXPECT_EQ(gridColumns(5000), 4);
}

TEST(DashboardFlowPlacementTest, TheCacheComputesOncePerWidthAndSpans) {
    DashboardFlowCache cache(Metrics::cellHeight, Metrics::spacing);
    std::vector<GridSpan> spans(4, Metrics::cardSpan);
    // Held by value, so it can still be compared after the cache has dropped its entry.
    const PlacementResult first = cache.placements(1000, spans);
    cache.placements(1000, spans);
    // A separate vector with equal contents: spans are matched by value, not by address.
    cache.placements(1000, std::vector<GridSpan>(4, Metrics::cardSpan));
    EXPECT_EQ(cache.computations(), 1u) << "same width, same spans per position";

    cache.placements(1001, spans);
    EXPECT_EQ(cache.computations(), 2u) << "a new width";
    cache.placements(1000, spans);
    EXPECT_EQ(cache.computations(), 2u) << "the earlier width is kept beside it";
    // Four new widths fill the cache and push out both 1000 and 1001, taking the count from 2 to
    // 6.
    for (const double width : {900.0, 901.0, 902.0, 903.0}) cache.placements(width, spans);
    EXPECT_EQ(cache.computations(), 6u);
    cache.placements(1000, spans);
    EXPECT_EQ(cache.computations(), 7u) << "four widths are kept, the least recent goes";
    spans.push_back(Metrics::cardSpan);
    cache.placements(1001, spans);
    EXPECT_EQ(cache.computations(), 8u) << "one more card";
    spans[0] = {1, 1};
    cache.placements(1001, spans);
    EXPECT_EQ(cache.computations(), 9u) << "another span";
    // The layout for this width was dropped and computed again above, and must still equal the
    // first.
    EXPECT_EQ(cache.placements(1000, std::vector<GridSpan>(4, Metrics::cardSpan)), first);
}

}  // namespace
}  // namespace pelmox
