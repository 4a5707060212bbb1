/*
 * Finds the idle gaps between samples and hatches their rectangles. A single rectangle is drawn
 * with full diagonals under a clip, while several are gathered into one fill and one stroke, with
 * each diagonal cut by arithmetic instead. Both ways share the same ink and the same test for what
 * is hatched, and their opacities must stay equal for the results to match.
 */
#include "ViewModels/Charts/ChartGapPattern.h"

#include <algorithm>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox::ChartGapPattern {

std::vector<GapRange> gapRanges(const std::vector<bool>& gapFlags) {
    std::vector<GapRange> ranges;
    // The first flag has no sample before it to pair with. Flags 1, 0, 1, 1 give the ranges (1, 2)
    // and (2, 3), so neighbouring gaps share a sample.
    for (std::size_t i = 1; i < gapFlags.size(); ++i) {
        if (gapFlags[i]) ranges.push_back({static_cast<int>(i - 1), static_cast<int>(i)});
    }
    return ranges;
}

namespace {

const Color& hatchInk(bool isDark) {
    static const Color white = Color::fixed("white", RGBAColor::fromWhite(1));
    static const Color black = Color::fixed("black", RGBAColor::fromWhite(0));
    return isDark ? white : black;
}

void addDiagonals(CanvasPath& diagonals, CanvasRect rect, double spacing) {
    const double minY = rect.y;
    const double maxY = rect.y + rect.height;
    // The lines start one height left of the rectangle so that its upper left corner is covered,
    // hence the extra height in the limit.
    for (double offset = 0; offset < rect.width + rect.height; offset += spacing) {
        diagonals.moveTo({rect.x + offset - rect.height, maxY});
        diagonals.lineTo({rect.x + offset, minY});
    }
}

// The diagonals' parts inside `rect`, so that many gaps need no clip.
void addDiagonalsInside(CanvasPath& diagonals, CanvasRect rect, double spacing) {
    const double maxY = rect.y + rect.height;
    const double right = rect.x + rect.width;
    for (double offset = 0; offset < rect.width + rect.height; offset += spacing) {
        // From (start, maxY) rising at 45° to (start + height, minY).
        const double start = rect.x + offset - rect.height;
        const double from = std::max(start, rect.x);
        const double to = std::min(start + rect.height, right);
        // Drops lines that miss the rectangle or only touch a corner, as the one at offset 0 does.
        if (!(from < to)) continue;
        // At 45° the rise equals the distance from the start. For x 0, width 10, height 20 and
        // offset 16, the start is -4, and the piece runs from 4 to 14 above the bottom.
        diagonals.moveTo({from, maxY - (from - start)});
        diagonals.lineTo({to, maxY - (to - start)});
    }
}

// The positive spacing also lets the diagonal loops end, so this must be checked before either is
// called.
bool isHatched(CanvasRect rect, double spacing) { return rect.width > 2 && spacing > 0; }

}  // namespace

void drawHatch(Canvas& canvas, CanvasRect rect, bool isDark, double spacing, double lineWidth) {
    if (!isHatched(rect, spacing)) return;
    const Color& ink = hatchInk(isDark);
    CanvasPath fill;
    fill.addRect(rect);
    canvas.fillPath(fill, ink, isDark ? 0.1 : 0.08);

    CanvasPath diagonals;
    addDiagonals(diagonals, rect, spacing);
    StrokeStyle style{ink, isDark ? 0.12 : 0.1, lineWidth};
    // Saved first, so that restoring lifts the clip again for whatever is drawn next.
    canvas.saveState();
    canvas.clipToRect(rect);
    canvas.strokePath(diagonals, style);
    canvas.restoreState();
}

void drawHatches(Canvas& canvas, const std::vector<CanvasRect>& rects, bool isDark, double spacing, double lineWidth) {
    std::vector<CanvasPath> pieces;
    CanvasPath diagonals;
    for (const auto& rect : rects) {
        if (!isHatched(rect, spacing)) continue;
        pieces.emplace_back().addRect(rect);
        addDiagonalsInside(diagonals, rect, spacing);
    }
    // Passing on the whole list is fine here: drawHatch skips the rectangles that failed the test,
    // leaving at most one.
    if (pieces.size() <= 1) {
        for (const auto& rect : rects) drawHatch(canvas, rect, isDark, spacing, lineWidth);
        return;
    }
    const Color& ink = hatchInk(isDark);
    canvas.fillPieces(pieces, ink, isDark ? 0.1 : 0.08);
    canvas.strokePath(diagonals, {ink, isDark ? 0.12 : 0.1, lineWidth});
}

}  // namespace pelmox::ChartGapPattern
