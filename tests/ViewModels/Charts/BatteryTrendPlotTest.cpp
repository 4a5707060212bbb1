/*
 * Checks the geometry of the battery trend plot and what it paints. Each test builds daily log
 * entries, wraps them in a model, and lets BatteryTrendPlot::make lay them out on a 300 by 70
 * canvas. The points, grid values and edges are compared with worked numbers, and drawing into a
 * RecordingCanvas lets the tests count and inspect the recorded fills and lines. Vertical
 * positions grow downwards, so an axis bottom lies at 70 and its top at 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Models/History/UnixTime.h"
#include "Support/ScopedTimeZone.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/BatteryTrendPlot.h"
#include "ViewModels/Drawing/RecordingCanvas.h"

namespace pelmox {
namespace {

constexpr double kPlotDay = 86400;
constexpr double kPlotStart = 1736078400;  // 2025-01-05 12:00 UTC
// A width of 300 splits evenly into halves and thirds, and a height of 70 makes one cycle equal
// one unit on an axis from 945 to 1015.
constexpr CanvasSize kPlotSize{300, 70};

// Builds a straight-line series: day i has firstHealth + perDay * i, and the cycle count grows in
// the same way. A negative perDay gives a worn battery.
std::vector<CapacityLogEntry> trendDays(std::size_t count, double firstHealth, double perDay,
                                        std::int64_t firstCycles = 100, std::int64_t cyclesPerDay = 1) {
    std::vector<CapacityLogEntry> days;
    for (std::size_t i = 0; i < count; ++i) {
        CapacityLogEntry entry;
        entry.timestamp = *dateFromUnixSeconds(kPlotStart + static_cast<double>(i) * kPlotDay);
        entry.healthPct = firstHealth + perDay * static_cast<double>(i);
        entry.cycleCount = firstCycles + cyclesPerDay * static_cast<std::int64_t>(i);
        days.push_back(entry);
    }
    return days;
}

// The forecast is just two points, the start and the end of a straight slope. The length may be a
// fraction of a day, cut to whole seconds.
ForecastSeries slopeForecast(WallTime from, double days, double start, double end) {
    return {{{from, start}, {from + std::chrono::seconds(static_cast<long long>(days * kPlotDay)), end}}, {}, {}, ""};
}

// Opacity is compared exactly because it tells fills of the same color apart: green at 1 is a dot,
// green at 0.1 the area under the line.
std::size_t filledWith(const RecordingCanvas& canvas, const Color& color, double opacity) {
    std::size_t count = 0;
    for (const auto& fill : canvas.all<RecordingCanvas::FilledPath>()) {
        if (fill.color == color && fill.opacity == opacity) ++count;
    }
    return count;
}

class BatteryTrendPlotTest : public ::testing::Test {
  protected:
    test::ScopedTimeZone zone_{"UTC"};
};

TEST_F(BatteryTrendPlotTest, DotsOnlyUpToSixtyDays) {
    // 60 is the last count with dots and 61 the first without. The area and the line must remain
    // in both cases.
    for (const std::size_t count : {2u, 60u, 61u}) {
        const BatteryTrendModel model(BatteryTrendKind::health, trendDays(count, 95, -0.05), std::nullopt, std::nullopt);
        RecordingCanvas canvas;
        BatteryTrendPlot::make(model, kPlotSize).draw(canvas);
        EXPECT_EQ(filledWith(canvas, ThemeColors::green(), 1), count <= 60 ? count : 0) << count;
        EXPECT_EQ(filledWith(canvas, ThemeColors::green(), 0.1), 1u) << count;  // the area
        EXPECT_EQ(canvas.all<RecordingCanvas::StrokedPath>().size(), 1u) << count;  // the line
    }
}

TEST_F(BatteryTrendPlotTest, PointsSpreadByIndexAndGridOnTheAxis) {
    // 86.4 to 92.7 over 3 days, with an uneven gap in time between them.
    auto days = trendDays(3, 92.7, -3.15);
    // The gaps are now 1 and 11 days, yet the middle point must stay at x 150, since spacing goes
    // by index and not by time.
    days[2].timestamp += std::chrono::hours(24 * 10);
    const BatteryTrendModel model(BatteryTrendKind::health, days, std::nullopt, std::nullopt);
    const auto plot = BatteryTrendPlot::make(model, kPlotSize);
    ASSERT_EQ(plot.points.size(), 3u);
    EXPECT_EQ(plot.points[0].x, 0);
    EXPECT_EQ(plot.points[1].x, 150);
    EXPECT_EQ(plot.points[2].x, 300);
    // The axis runs from 84 to 95, so 92.7 lies 8.7 of 11 up from the bottom, at a y of about
    // 14.6.
    EXPECT_NEAR(plot.points[0].y, 70 - 70 * (92.7 - 84) / 11, 1e-9);
    // Grid lines fall on multiples of the step 5. The value 95 is one too, but it lies on the top
    // edge and gets no line.
    EXPECT_EQ(plot.gridValues, (std::vector<double>{85, 90}));

    RecordingCanvas dark(Appearance::dark);
    plot.draw(dark);
    const auto lines = dark.all<RecordingCanvas::Line>();
    // The indices below rely on the drawing order, grid lines first and then the verticals from
    // left to right.
    ASSERT_EQ(lines.size(), 6u);  // two grid lines, four verticals
    EXPECT_EQ(lines[0].style.opacity, 0.06);
    EXPECT_EQ(lines[2].from, (CanvasPoint{0, 0}));
    EXPECT_EQ(lines[5].from, (CanvasPoint{300, 0}));
    const auto fills = dark.all<RecordingCanvas::FilledPath>();
    EXPECT_EQ(fills.front().opacity, 0.12);  // the background, darker in the dark scheme
}

TEST_F(BatteryTrendPlotTest, ForecastSlopeRunsIntoTheRightThird) {
    const auto days = trendDays(3, 92, -0.5);  // 2 days of data, 0.5 points a day down
    struct Case {
        const char* name;
        std::optional<ForecastSeries> forecast;
        double plotWidth;
        std::optional<CanvasPoint> end;
    };
    // Plot 200 points for 2 days: the right 100 points stand for one more day.
    const double endValue = 91 - 1.0;  // the forecast falls 1 point a day
    const double endY = 70 - 70 * (endValue - 89) / 5;
    // Space is reserved as soon as the forecast reaches past the last day, even with a single
    // point. A slope needs two points, so that case narrows the plot to 200 but has no end point.
    const Case cases[] = {
        {"ends after the last day", slopeForecast(days.back().timestamp, 30, 91, 61), 200, CanvasPoint{300, endY}},
        {"ends on the last day", slopeForecast(days.front().timestamp, 2, 92, 91), 300, std::nullopt},
        {"one point only", ForecastSeries{{{days.back().timestamp + std::chrono::hours(48), 80}}, {}, {}, ""}, 200,
         std::nullopt},
        {"none", std::nullopt, 300, std::nullopt},
    };
    for (const auto& c : cases) {
        const BatteryTrendModel model(BatteryTrendKind::health, days, std::nullopt, c.forecast);
        const auto plot = BatteryTrendPlot::make(model, kPlotSize);
        EXPECT_NEAR(plot.plotWidth, c.plotWidth, 1e-9) << c.name;
        EXPECT_EQ(plot.forecastEnd.has_value(), c.end.has_value()) << c.name;
        if (plot.forecastEnd && c.end) {
            EXPECT_NEAR(plot.forecastEnd->x, c.end->x, 1e-9) << c.name;
            EXPECT_NEAR(plot.forecastEnd->y, c.end->y, 1e-9) << c.name;
            RecordingCanvas canvas;
            plot.draw(canvas);
            // The dashed line is recorded last, and it starts at the last data point so that the
            // forecast joins the measured line.
            const auto dashed = canvas.all<RecordingCanvas::Line>().back();
            EXPECT_EQ(dashed.style.color, ThemeColors::forecast());
            EXPECT_EQ(dashed.style.dash, (Dash{4, 3}));
            EXPECT_EQ(dashed.from, plot.points.back());
        }
    }
}

TEST_F(BatteryTrendPlotTest, DesignCountLineOnlyInsideTheAxis) {
    struct Case {
        std::int64_t first;
        std::int64_t perDay;
        std::optional<std::int64_t> design;
        std::optional<double> fractionFromBottom;
    };
    // Four days at 20 a day end 60 above the first count. A design of 1000 on the axis 945 to 1015
    // is 55 of 70 up, so y 15. A steady 995 gives the axis 990 to 1000, which puts the design at y
    // 0.
    const Case cases[] = {
        {950, 20, 1000, 55.0 / 70},  // 950 to 1010: axis 945 to 1015
        {120, 20, 1000, std::nullopt},  // 120 to 180: axis 115 to 185
        {950, 20, std::nullopt, std::nullopt},
        {995, 0, 1000, 1.0},  // the top edge counts
    };
    for (const auto& c : cases) {
        const BatteryTrendModel model(BatteryTrendKind::cycles, trendDays(4, 90, 0, c.first, c.perDay), std::nullopt,
                                      std::nullopt, c.design);
        const auto plot = BatteryTrendPlot::make(model, kPlotSize);
        ASSERT_EQ(plot.designY.has_value(), c.fractionFromBottom.has_value()) << c.first;
        RecordingCanvas canvas;
        plot.draw(canvas);
        // Counting orange lines shows that the design line is really painted when designY is set,
        // and left out when it is not.
        std::size_t orange = 0;
        for (const auto& line : canvas.all<RecordingCanvas::Line>()) {
            if (line.style.color == ThemeColors::orange()) ++orange;
        }
        EXPECT_EQ(orange, c.fractionFromBottom ? 1u : 0u);
        if (c.fractionFromBottom) {
            EXPECT_NEAR(*plot.designY, 70 - 70 * *c.fractionFromBottom, 1e-9);
        }
    }
    // Cycle lines are blue; all counts 0 put one grid line on the bottom edge.
    const BatteryTrendModel zero(BatteryTrendKind::cycles, trendDays(2, 90, 0, 0, 0), std::nullopt, std::nullopt);
    const auto plot = BatteryTrendPlot::make(zero, kPlotSize);
    EXPECT_EQ(plot.color, ThemeColors::blue());
    // The axis is 0 to 5 with a step of 5. The bottom edge takes a grid line and the top edge does
    // not, which leaves just 0.
    EXPECT_EQ(plot.gridValues, (std::vector<double>{0}));
    EXPECT_EQ(plot.y(0), 70);
}

TEST_F(BatteryTrendPlotTest, FewerThanTwoDaysDrawNothing) {
    const BatteryTrendModel one(BatteryTrendKind::health, trendDays(1, 90, 0), std::nullopt, std::nullopt);
    RecordingCanvas canvas;
    BatteryTrendPlot::make(one, kPlotSize).draw(canvas);
    // Even the background is left out. Making and drawing a plot from a single day must still
    // work, because one point gives no line to spread across the width.
    EXPECT_TRUE(canvas.operations.empty());
}

}  // namespace
}  // namespace pelmox
