/*
 * Checks the chart of habit grades over time, from tick positions to the recorded drawing. A
 * history of snapshots, oldest first, becomes points whose height follows the grade's level from 0
 * for F to 12 for A+, and drawing lays a background, guides, an area, a line and dots over them. A
 * recording canvas keeps the operations, so the tests count and inspect them without rendering.
 * The spoken summary is built from the same snapshots.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/HabitGradeChartModel.h"
#include "ViewModels/Drawing/RecordingCanvas.h"

namespace pelmox {
namespace {

namespace GradeChart = HabitGradeChartModel;

// Makes one snapshot per grade, a day apart, in the order given. The last grade is therefore the
// current one.
std::vector<HabitGradeSnapshot> gradeHistory(const std::vector<std::string>& grades) {
    std::vector<HabitGradeSnapshot> snapshots;
    WallTime day{};
    for (const std::string& grade : grades) {
        snapshots.push_back({day, grade, {}});
        day += std::chrono::hours(24);
    }
    return snapshots;
}

std::vector<HabitGradeSnapshot> gradeDays(std::size_t count, const std::string& grade = "B") {
    return gradeHistory(std::vector<std::string>(count, grade));
}

TEST(HabitGradeChartModelTest, DateTicksAreEvenlyStridedAndAlwaysEndWithTheLast) {
    struct Case {
        std::size_t snapshots;
        int count;
        std::vector<std::size_t> expected;
    };
    // The stride is rounded down and the last tick is moved to the final index: for 11 snapshots
    // 10 / 3 gives 3, so 0, 3, 6 and then 10 instead of 9. With fewer snapshots than ticks each
    // gets one, a single tick marks the first, and a count of zero or less gives none.
    const Case cases[] = {
        {10, 4, {0, 3, 6, 9}},  // the 1st, 4th, 7th and 10th
        {11, 4, {0, 3, 6, 10}},
        {3, 4, {0, 1, 2}},
        {2, 4, {0, 1}},
        {1, 4, {0}},
        {0, 4, {}},
        {365, 4, {0, 121, 242, 364}},
        {5, 1, {0}},
        {5, 0, {}},
        {5, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.snapshots) + " snapshots, " + std::to_string(c.count) + " ticks");
        EXPECT_EQ(GradeChart::xAxisTicks(c.snapshots, c.count), c.expected);
    }
}

TEST(HabitGradeChartModelTest, AxisLettersStaySevenPointsInsideTheColumn) {
    // The outer letters are held 7 points from the edges, at 7 and 120 - 7 = 113, so that they are
    // not cut off. Letters further in stay at their grade's height.
    EXPECT_EQ(GradeChart::axisLabelY("A+", 120), 7);
    EXPECT_EQ(GradeChart::axisLabelY("F", 120), 113);
    EXPECT_DOUBLE_EQ(GradeChart::axisLabelY("C", 120), 70) << "7/12 of the height from the top";
    EXPECT_EQ(GradeChart::gradeY(12, 90), 0);
    EXPECT_EQ(GradeChart::gradeY(0, 90), 90);
}

TEST(HabitGradeChartModelTest, TwoSnapshotsSpanTheWidthAndUnknownGradesLieOnTheBottom) {
    // C is level 5 of 12, so it lies at 90 × 7/12 = 52.5 from the top.
    const auto points = GradeChart::points(gradeHistory({"C", "nonsense"}), {200, 90});
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (CanvasPoint{0, 90 * (1 - 5 / 12.0)}));
    EXPECT_EQ(points[1], (CanvasPoint{200, 90})) << "a text that is no grade plots as F";
    // One snapshot has no span to spread over the width, so there are no points at all.
    EXPECT_TRUE(GradeChart::points(gradeHistory({"A"}), {200, 90}).empty());
}

TEST(HabitGradeChartModelTest, DrawingPaintsGuidesLineAreaAndDotsUpTo60Snapshots) {
    const Color accent = ThemeColors::blue();
    struct Case {
        std::size_t snapshots;
        bool dotted;
    };
    // 60 and 61 stand on both sides of the limit for dots; beyond it only the line and area
    // remain.
    for (const Case c : {Case{2, true}, Case{60, true}, Case{61, false}, Case{365, false}}) {
        SCOPED_TRACE(c.snapshots);
        RecordingCanvas canvas(Appearance::dark);
        GradeChart::draw(canvas, {300, 90}, gradeDays(c.snapshots), accent);
        EXPECT_EQ(canvas.all<RecordingCanvas::Line>().size(), 3u + 4u) << "three grade and four time guides";
        const auto fills = canvas.all<RecordingCanvas::FilledPath>();
        // The fills are checked by index, so their painting order matters: background first, then
        // the area, then the dots on top.
        ASSERT_EQ(fills.size(), c.dotted ? 3u : 2u) << "background, area and, when dotted, the dots";
        EXPECT_EQ(fills[0].opacity, 0.12) << "the dark background";
        EXPECT_EQ(fills[1].color, accent);
        EXPECT_EQ(fills[1].opacity, 0.15);
        const auto strokes = canvas.all<RecordingCanvas::StrokedPath>();
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].style.width, 1.5);
        if (c.dotted) {
            // Each dot is one closed subpath: a move, four curves and a close.
            EXPECT_EQ(fills[2].path.elements().size(), 6 * c.snapshots);
        }
    }
    // A single snapshot draws nothing, not even the background or the guides.
    RecordingCanvas single;
    GradeChart::draw(single, {300, 90}, gradeDays(1), accent);
    EXPECT_TRUE(single.operations.empty());
}

TEST(HabitGradeChartModelTest, TheSpokenSummaryGivesGradeTrendAndCount) {
    EXPECT_EQ(GradeChart::accessibilitySummary({}), "No data");
    // The current grade is the last in the list, so a history passed newest first would report the
    // wrong grade and trend.
    EXPECT_EQ(GradeChart::accessibilitySummary(gradeHistory({"C", "B-", "B+"})),
              "Current grade B+, trend improving over 3 daily samples");
    EXPECT_EQ(GradeChart::accessibilitySummary(gradeDays(30, "A")), "Current grade A, trend steady over 30 daily samples");
    EXPECT_EQ(GradeChart::accessibilitySummary(gradeHistory({"A", "D"})), "Current grade D, trend declining over 2 daily samples");
}

}  // namespace
}  // namespace pelmox
