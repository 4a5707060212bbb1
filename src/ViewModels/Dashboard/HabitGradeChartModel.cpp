/*
 * Maps grade snapshots to plot coordinates, paints them and derives the date positions and a
 * spoken summary. gradeY is the one vertical scale: points, the guides in draw and axisLabelY all
 * go through it, so line, guides and letters agree. draw calls points itself and layers its shapes
 * in a fixed order. The functions take the snapshots in the order given and never sort them.
 */
#include "ViewModels/Dashboard/HabitGradeChartModel.h"

#include <algorithm>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {
namespace {

// Kept as a double so that the division in gradeY is not an integer one, which would give 0 for
// each grade below the top.
constexpr double topLadderIndex = static_cast<double>(HabitGradeSnapshot::ladder.size() - 1);
constexpr int gradeTimeSections = 3;

const Color& gradePlotShade() {
    static const Color color = Color::fixed("black", RGBAColor::fromWhite(0));
    return color;
}

// The list must hold at least one point, because front() is read unchecked; draw returns early
// before it could be empty.
CanvasPath gradeTrendPath(const std::vector<CanvasPoint>& points) {
    CanvasPath path;
    path.reserve(points.size() + 3);
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    return path;
}

}  // namespace

bool HabitGradeChartModel::showsChart(const std::vector<HabitGradeSnapshot>& snapshots) {
    return snapshots.size() > 1;
}

double HabitGradeChartModel::gradeY(int gradeIndex, double height) {
    // The scale is turned over because y grows downward: with a top index of 12 and a height of
    // 90, index 6 lands at 45.
    return height * (1 - gradeIndex / topLadderIndex);
}

double HabitGradeChartModel::axisLabelY(std::string_view grade, double height) {
    const double y = gradeY(HabitGradeSnapshot::index(grade), height);
    // In a column 90 high, a letter at y 0 moves to 7 and one at 90 moves to 83. Below a height of
    // 14 the outer min decides.
    return std::min(height - labelEdgeInset, std::max(labelEdgeInset, y));
}

std::vector<CanvasPoint> HabitGradeChartModel::points(const std::vector<HabitGradeSnapshot>& snapshots,
                                                      CanvasSize size) {
    std::vector<CanvasPoint> placed;
    // A single snapshot would make the divisor of step 0.
    if (snapshots.size() < 2) return placed;
    placed.reserve(snapshots.size());
    const double step = size.width / static_cast<double>(snapshots.size() - 1);
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        placed.push_back({static_cast<double>(i) * step, gradeY(snapshots[i].gradeIndex(), size.height)});
    }
    return placed;
}

void HabitGradeChartModel::draw(Canvas& canvas, CanvasSize size, const std::vector<HabitGradeSnapshot>& snapshots,
                                const Color& accent) {
    if (snapshots.size() < 2) return;
    const std::vector<CanvasPoint> plotted = points(snapshots, size);
    const bool dark = isDark(canvas.appearance());

    CanvasPath background;
    background.addRect({0, 0, size.width, size.height});
    canvas.fillPath(background, gradePlotShade(), dark ? 0.12 : 0.04);

    const StrokeStyle gradeGuide{SystemColors::label(), dark ? 0.08 : 0.1, guideWidth};
    for (std::string_view grade : axisGrades) {
        const double y = gradeY(HabitGradeSnapshot::index(grade), size.height);
        canvas.strokeLine({0, y}, {size.width, y}, gradeGuide);
    }
    const StrokeStyle timeGuide{SystemColors::label(), dark ? 0.04 : 0.06, guideWidth};
    // The inclusive bound gives both edges a line too: for a width of 300 they stand at 0, 100,
    // 200 and 300.
    for (int k = 0; k <= gradeTimeSections; ++k) {
        const double x = size.width * k / gradeTimeSections;
        canvas.strokeLine({x, 0}, {x, size.height}, timeGuide);
    }

    const CanvasPath line = gradeTrendPath(plotted);
    canvas.strokePath(line, {accent, 1, lineWidth});
    // The area extends a copy of the line down to the bottom corners. The stroke used the open
    // line, so the sides and bottom get no outline.
    CanvasPath area = line;
    area.lineTo({plotted.back().x, size.height});
    area.lineTo({plotted.front().x, size.height});
    area.close();
    canvas.fillPath(area, accent, areaOpacity);

    if (snapshots.size() > maximumDottedPoints) return;
    CanvasPath dots;
    const double radius = dotDiameter / 2;
    for (const CanvasPoint& point : plotted) {
        dots.addEllipse({point.x - radius, point.y - radius, dotDiameter, dotDiameter});
    }
    canvas.fillPath(dots, accent, 1);
}

std::vector<std::size_t> HabitGradeChartModel::xAxisTicks(std::size_t snapshotCount, int count) {
    std::vector<std::size_t> ticks;
    const auto firstOnes = [&ticks](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) ticks.push_back(i);
        return ticks;
    };
    if (snapshotCount < 2) return firstOnes(snapshotCount);
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const std::size_t wanted = std::min(snapshotCount, static_cast<std::size_t>(std::max(count, 0)));
    if (count < 2) return firstOnes(wanted);
    // The count is at least 2 here, so the divisor is not 0. Division rounds down and the last
    // index is added separately: 12 snapshots with count 4 give stride 3 and ticks 0, 3, 6, 11.
    const std::size_t stride = (snapshotCount - 1) / (wanted - 1);
    for (std::size_t i = 0; i + 1 < wanted; ++i) ticks.push_back(i * stride);
    ticks.push_back(snapshotCount - 1);
    return ticks;
}

std::string HabitGradeChartModel::accessibilitySummary(const std::vector<HabitGradeSnapshot>& snapshots) {
    if (snapshots.empty()) return "No data";
    const int first = snapshots.front().gradeIndex();
    const int last = snapshots.back().gradeIndex();
    // The trend compares the first and last grades alone; swings between them do not show, and one
    // snapshot reads as steady.
    const char* trend = last > first ? "improving" : last < first ? "declining" : "steady";
    return "Current grade " + snapshots.back().grade + ", trend " + trend + " over " +
           std::to_string(snapshots.size()) + " daily samples";
}

}  // namespace pelmox
