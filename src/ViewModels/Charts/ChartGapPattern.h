#pragma once

#include <vector>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The idle gaps of a sample series and the hatching that marks them on a plot.
namespace ChartGapPattern {

// Sample indices (start, start + 1) with an idle gap between them.
struct GapRange {
    int start = 0;
    int end = 0;
    bool operator==(const GapRange&) const = default;
};

// One range for each flag after the first that is set (flag i: a gap before sample i).
std::vector<GapRange> gapRanges(const std::vector<bool>& gapFlags);

// A faint fill with 45° diagonals `spacing` apart, clipped to `rect`; nothing for a rectangle 2
// points wide or narrower, or a spacing that is not positive.
void drawHatch(Canvas& canvas, CanvasRect rect, bool isDark, double spacing, double lineWidth);
// The hatches of several rectangles that overlap nowhere, as drawHatch draws each, but filled
// with one fill of their pieces and one stroke of their diagonals cut at the rectangles' edges
// (flat ends, no clip): a window with many gaps costs a paint two translucent blends, not two
// per gap. A single rectangle is hatched by drawHatch.
void drawHatches(Canvas& canvas, const std::vector<CanvasRect>& rects, bool isDark, double spacing, double lineWidth);

}  // namespace ChartGapPattern
}  // namespace pelmox
