/*
 * Checks the steps that turn raw energy readings into drawable lines: choosing a gap threshold
 * from the visible span, splitting a series at gaps, smoothing each piece, finding the value near
 * a time and placing the gap rectangles. The functions keep no visible state and hand results on
 * as plain values, so each is tested alone with small series given as seconds and watts. Many
 * cases sit exactly on a limit, because whether a limit counts as inside differs between the
 * functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Models/History/UnixTime.h"
#include "Support/ChartSamples.h"
#include "Support/EnergySamples.h"
#include "ViewModels/Charts/Energy/EnergySeriesShaping.h"

namespace pelmox {
namespace {

using test::chartDate;
using test::energyPoints;

std::vector<double> offsets(const std::vector<EnergySeriesPoint>& points) {
    std::vector<double> seconds;
    for (const auto& point : points) seconds.push_back(secondsBetween(chartDate(0), point.first));
    return seconds;
}

TEST(EnergySeriesShapingTest, GapThresholdGrowsWithTheSpan) {
    // Each limit still belongs to the shorter span: exactly one hour (3600 s) keeps 180 s, and one
    // second more moves to 600 s. The other steps lie at one and two days.
    const struct {
        double span;
        double threshold;
    } cases[] = {
        {0, 180},      {3600, 180},    {3601, 600},     {86400, 600},
        {86401, 1800}, {172800, 1800}, {172801, 3600},  {2592000, 3600},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(EnergySeriesShaping::gapThreshold(row.span), row.threshold) << row.span;
    }
}

TEST(EnergySeriesShapingTest, StampsWithinASecondOfTheLastKeptOneAreThinnedOut) {
    // The distance is measured from the last kept stamp, not from the previous one. 1.0 is
    // dropped, being exactly one second after 0; 1.2 is kept and becomes the new reference, so 2.3
    // stays (1.1 s later) and 2.4 goes.
    const std::vector<double> stamps{0, 0.5, 1.0, 1.2, 2.3, 2.4, 3.4, 10};
    EXPECT_EQ(EnergySeriesShaping::thinnedStamps(stamps), (std::vector<double>{0, 1.2, 2.3, 3.4, 10}));
    EXPECT_TRUE(EnergySeriesShaping::thinnedStamps({}).empty());
}

TEST(EnergySeriesShapingTest, ClosestValueWithinReach) {
    const auto points = energyPoints({{0, 1}, {100, 2}, {300, 3}});
    // The reach of 120 s is exclusive on both sides, so 419 still finds the point at 300 and 420
    // finds nothing. Target 60 is 60 s from the first point and 40 s from the second, hence 2.
    const struct {
        double target;
        std::optional<double> value;
    } cases[] = {
        {-119, 1},           // 119 s before the first point
        {-120, std::nullopt},  // exactly the reach
        {50, 1},             // a tie keeps the earlier point
        {60, 2},
        {419, 3},
        {420, std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(EnergySeriesShaping::closestValue(points, chartDate(row.target)), row.value)
            << row.target;
    }
    EXPECT_EQ(EnergySeriesShaping::closestValue({}, chartDate(0)), std::nullopt);
}

std::vector<double> values(const std::vector<EnergySeriesPoint>& points) {
    std::vector<double> watts;
    for (const auto& point : points) watts.push_back(point.second);
    return watts;
}

TEST(EnergySeriesShapingTest, SmoothIsACentredMovingAverageTruncatedAtTheEnds) {
    const auto five = energyPoints({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    const auto smoothed = EnergySeriesShaping::smooth(five, 3);
    // At the ends only the existing neighbours are averaged: (1 + 2) / 2 = 1.5 and (4 + 5) / 2 =
    // 4.5. Dividing by the full window would pull the ends of the line towards zero.
    EXPECT_EQ(values(smoothed), (std::vector<double>{1.5, 2, 3, 4, 4.5}));
    EXPECT_EQ(offsets(smoothed), offsets(five));
    // No more points than the window, or a window below 2: unchanged.
    const auto three = energyPoints({{0, 1}, {1, 9}, {2, 1}});
    EXPECT_EQ(EnergySeriesShaping::smooth(three, 3), three);
    EXPECT_EQ(EnergySeriesShaping::smooth(five, 1), five);
    // An even window averages 2 × (window ÷ 2) + 1 points.
    EXPECT_EQ(values(EnergySeriesShaping::smooth(five, 4)), (std::vector<double>{2, 2.5, 3, 3.5, 4}));
}

// The running sums give the same means as summing each window afresh.
TEST(EnergySeriesShapingTest, SmoothMatchesTheWindowSumsOnALongSeries) {
    // A fixed seed makes runs repeatable. The expected means come from the same points, so the
    // exact random values don't matter.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> watts(0, 40);
    const auto points = test::evenPoints(0, 5, 3000, [&](int) { return watts(random); });
    const int window = EnergySeriesShaping::smoothingWindow(points.size());
    ASSERT_EQ(window, 75);
    const auto smoothed = EnergySeriesShaping::smooth(points, window);
    const int half = window / 2;
    for (int i = 0; i < static_cast<int>(points.size()); i += 97) {
        // The window is cut at the ends of the series and the divisor shrinks with it: at index 0
        // it covers 0 to 37, which is 38 points instead of 75.
        const int lo = std::max(0, i - half);
        const int hi = std::min(i + half, static_cast<int>(points.size()) - 1);
        double sum = 0;
        for (int j = lo; j <= hi; ++j) sum += points[j].second;
        EXPECT_NEAR(smoothed[i].second, sum / (hi - lo + 1), 1e-9) << i;
    }
}

TEST(EnergySeriesShapingTest, SmoothingWindowFollowsTheSegmentLength) {
    // One fortieth of the point count, but at least 3: 119 and 120 both give 3, 200 gives 5.
    EXPECT_EQ(EnergySeriesShaping::smoothingWindow(2), 3);
    EXPECT_EQ(EnergySeriesShaping::smoothingWindow(119), 3);
    EXPECT_EQ(EnergySeriesShaping::smoothingWindow(120), 3);
    EXPECT_EQ(EnergySeriesShaping::smoothingWindow(200), 5);
    EXPECT_EQ(EnergySeriesShaping::smoothingWindow(20000), 500);
}

TEST(EnergySeriesShapingTest, SplitAtGapsDropsIsolatedPoints) {
    // The point at 300 is 290 s after one neighbour and 300 s before the other, so it forms a
    // piece by itself and is dropped, as one point can't make a line.
    const auto points = energyPoints({{0, 1}, {10, 1}, {300, 1}, {600, 1}, {610, 1}});
    const auto segments = EnergySeriesShaping::splitAtGaps(points, 180);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(offsets(segments[0]), (std::vector<double>{0, 10}));
    EXPECT_EQ(offsets(segments[1]), (std::vector<double>{600, 610}));
    EXPECT_TRUE(EnergySeriesShaping::splitAtGaps({}, 180).empty());
    // Exactly the threshold apart is no gap.
    EXPECT_EQ(EnergySeriesShaping::splitAtGaps(energyPoints({{0, 1}, {180, 1}}), 180).size(), 1u);
}

TEST(EnergySeriesShapingTest, GapRegionsSpanLongIntervalsOfTheNamedSeriesOnly) {
    EnergySeries data{
        {"a", energyPoints({{0, 1}, {60, 1}, {600, 1}})},
        // Less than a second after a's point: merged, so the interval 60…600 stays one gap.
        {"b", energyPoints({{60.5, 1}, {1000, 1}})},
        {"ignored", energyPoints({{300, 1}})},
    };
    // A name without a series is skipped. "ignored" is left out on purpose: its point at 300 would
    // split the gap from 60 to 600 in two.
    const std::vector<std::string> names{"a", "b", "missing"};
    const auto regions =
        EnergySeriesShaping::gapRegions(data, names, 180, chartDate(0), 1000, 500, 160);
    ASSERT_EQ(regions.size(), 2u);
    // 1000 s over a width of 500 is half a unit per second: 60 to 600 s starts at 30 and is 270
    // wide, and 600 to 1000 s starts at 300 and is 200 wide.
    EXPECT_EQ(regions[0], (CanvasRect{30, 0, 270, 160}));
    EXPECT_EQ(regions[1], (CanvasRect{300, 0, 200, 160}));
    const std::vector<std::string> one{"ignored"};
    EXPECT_TRUE(EnergySeriesShaping::gapRegions(data, one, 180, chartDate(0), 1000, 500, 160).empty());
    // Times that all fall within a second are one time: no region.
    EnergySeries close{{"a", energyPoints({{0, 1}, {0.4, 1}, {0.9, 1}})}};
    const std::vector<std::string> a{"a"};
    // Without the merging, the intervals of 0.4 and 0.5 s would both exceed the threshold of 0.1
    // and give regions.
    EXPECT_TRUE(EnergySeriesShaping::gapRegions(close, a, 0.1, chartDate(0), 1, 500, 160).empty());
}

}  // namespace
}  // namespace pelmox
