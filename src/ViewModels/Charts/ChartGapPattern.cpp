#include "ViewModels/Charts/ChartGapPattern.h"

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox::ChartGapPattern {

std::vector<GapRange> gapRanges(const std::vector<bool>& gapFlags) {
    std::vector<GapRange> ranges;
    for (std::size_t i = 1; i < gapFlags.size(); ++i) {
        if (gapFlags[i]) ranges.push_back({static_cast<int>(i - 1), static_cast<int>(i)});
    }
    return ranges;
}

void drawHatch(Canvas& canvas, CanvasRect rect, bool isDark, double spacing, double lineWidth) {
    if (!(rect.width > 2) || !(spacing > 0)) return;
    static const Color white = Color::fixed("white", RGBAColor::fromWhite(1));
    static const Color black = Color::fixed("black", RGBAColor::fromWhite(0));
    const Color& ink = isDark ? white : black;
    CanvasPath fill;
    fill.addRect(rect);
    canvas.fillPath(fill, ink, isDark ? 0.1 : 0.08);

    const double minY = rect.y;
    const double maxY = rect.y + rect.height;
    CanvasPath diagonals;
    for (double offset = 0; offset < rect.width + rect.height; offset += spacing) {
        diagonals.moveTo({rect.x + offset - rect.height, maxY});
        diagonals.lineTo({rect.x + offset, minY});
    }
    StrokeStyle style{ink, isDark ? 0.12 : 0.1, lineWidth};
    canvas.saveState();
    canvas.clipToRect(rect);
    canvas.strokePath(diagonals, style);
    canvas.restoreState();
}

}  // namespace pelmox::ChartGapPattern
