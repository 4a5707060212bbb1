#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/HabitGradeSnapshot.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// The habit grade's history as a small line chart: one point per daily snapshot (oldest first),
// "A+" on the top edge and "F" on the bottom one, the date below and the latest grade at the
// right. Fewer than two snapshots show a placeholder instead. No Qt.
namespace HabitGradeChartModel {

inline constexpr double chartMinHeight = 90;
inline constexpr double gradeColumnWidth = 28;
inline constexpr double columnGap = 3;
inline constexpr double xAxisLeadingInset = gradeColumnWidth + columnGap;
inline constexpr double xAxisTrailingInset = 31;
inline constexpr double rowSpacing = 4;       // chart row above the date row
inline constexpr double labelEdgeInset = 7;   // grade letters stay this far inside the column
inline constexpr int dateTickCount = 4;
inline constexpr std::size_t maximumDottedPoints = 60;
inline constexpr double dotDiameter = 4;
inline constexpr double lineWidth = 1.5;
inline constexpr double guideWidth = 0.5;
inline constexpr double areaOpacity = 0.15;
inline constexpr double axisTextOpacity = 0.4;
inline constexpr FontSpec axisFont{11, FontWeight::regular, FontDesign::monospaced};
inline constexpr FontSpec currentGradeFont{15, FontWeight::semibold, FontDesign::monospaced};
inline constexpr double currentGradeMinimumWidth = 28;

// The letters on the grade axis, top to bottom.
inline constexpr std::array<std::string_view, 3> axisGrades = {"A+", "C", "F"};

inline constexpr std::string_view accessibilityLabel = "Battery habit grade trend";
inline constexpr std::string_view placeholderTitle = "Trend chart";
inline constexpr std::string_view placeholderText =
    "Your grade history will appear here after a couple of daily snapshots.";
inline constexpr double placeholderSpacing = 6;
inline constexpr double placeholderTopPadding = 4;
inline constexpr FontSpec placeholderTitleFont{11, FontWeight::semibold};
inline constexpr FontSpec placeholderTextFont{12};
inline constexpr double placeholderTitleOpacity = 0.55;
inline constexpr double placeholderTextOpacity = 0.45;

// The chart needs at least two snapshots; fewer show the placeholder.
bool showsChart(const std::vector<HabitGradeSnapshot>& snapshots);

// y of a grade index (0 "F" to 12 "A+") in a plot `height` high: A+ at 0, F at `height`.
double gradeY(int gradeIndex, double height);
// y of an axis letter's centre in a column `height` high: as gradeY, kept labelEdgeInset inside.
double axisLabelY(std::string_view grade, double height);

// The plotted points of `snapshots` in a plot of `size`, spread evenly over the full width.
std::vector<CanvasPoint> points(const std::vector<HabitGradeSnapshot>& snapshots, CanvasSize size);

// Paints the plot: background, grade and time guides, the trend line, the area under it and,
// up to 60 snapshots, a dot on every point. Nothing below two snapshots.
void draw(Canvas& canvas, CanvasSize size, const std::vector<HabitGradeSnapshot>& snapshots, const Color& accent);

// The positions of the snapshots that get a date: `count` of them (at most all), evenly strided
// from the first, always ending with the last.
std::vector<std::size_t> xAxisTicks(std::size_t snapshotCount, int count);

// "Current grade B+, trend improving over 12 daily samples"; "No data" without snapshots.
std::string accessibilitySummary(const std::vector<HabitGradeSnapshot>& snapshots);

}  // namespace HabitGradeChartModel
}  // namespace pelmox
