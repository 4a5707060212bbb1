/*
 * Checks how sample times are laid out along a chart's horizontal axis, with idle gaps either
 * drawn at full length or shortened to a stub of one typical interval. Tables of stamps feed the
 * three factories, which take gap indices, gap flags or a threshold, and the resulting axis is
 * asked to map times to the unit range and back. The last test covers the pairing of gap flags
 * into index ranges. Stamps are in seconds and ascending.
 */
#include <gtest/gtest.h>

#include "Models/History/UnixTime.h"
#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Charts/ChartTimeAxis.h"

namespace pelmox {
namespace {

using Gap = ChartTimeAxis::Gap;

TEST(ChartTimeAxisTest, BuildsFieldsFromStampsAndGaps) {
    struct Case {
        const char* name;
        std::vector<double> stamps;
        std::vector<int> gapIndices;
        bool collapse;
        double t0, stub, span;
        std::vector<Gap> gaps;
    };
    // The stub is the middle one of the sorted intervals, and 0 when idle time is shown.
    // Collapsing 0, 60, 120, 3720 replaces the 3600 s gap with one stub, so the span is 120 + 60 =
    // 180. A gap shorter than the stub keeps its own length, which is why intervals 60, 1000, 30
    // add up to 60 + 60 + 30 = 150. The span is at least 1, which keeps a division by it defined.
    const Case cases[] = {
        {"no stamps", {}, {}, true, 0, 0, 1, {}},
        {"one stamp", {500}, {}, true, 500, 0, 1, {}},
        {"idle shown keeps gaps", {0, 60, 120, 3720}, {3}, false, 0, 0, 3720, {}},
        {"half a second apart", {10, 10.5}, {}, false, 10, 0, 1, {}},
        {"one long gap collapses", {0, 60, 120, 3720}, {3}, true, 0, 60, 180, {{120, 3720}}},
        {"out-of-range indices ignored", {0, 60, 120, 3720}, {0, 4, 9, -1}, true, 0, 60, 3720, {}},
        {"indices sorted", {0, 60, 120, 1060, 1120, 5000}, {5, 3}, true, 0, 60, 300,
         {{120, 1060}, {1120, 5000}}},
        // Intervals 60, 1000, 30: the typical one is the upper middle for an even count too.
        {"every interval a gap", {0, 60, 1060, 1090}, {1, 2, 3}, true, 0, 60, 150,
         {{0, 60}, {60, 1060}, {1060, 1090}}},
        {"even count takes the upper middle", {0, 10, 30, 60, 1060}, {4}, true, 0, 30, 90,
         {{60, 1060}}},
        {"stub at least one second", {0, 0.2, 0.4, 100}, {3}, true, 0, 1, 1.4, {{0.4, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto axis = ChartTimeAxis::withGapIndices(c.stamps, c.gapIndices, c.collapse);
        EXPECT_EQ(axis.collapseIdle, c.collapse);
        EXPECT_DOUBLE_EQ(axis.t0, c.t0);
        EXPECT_DOUBLE_EQ(axis.stub, c.stub);
        EXPECT_NEAR(axis.span, c.span, 1e-9);
        EXPECT_EQ(axis.gaps, c.gaps);
    }
}

TEST(ChartTimeAxisTest, CollapsedGapKeepsOneStubOfAxis) {
    const auto axis = ChartTimeAxis::withGapIndices(std::vector<double>{0, 60, 120, 3720}, {3}, true);
    struct Case {
        double seconds;
        double unit;
    };
    // Axis time runs on at normal speed for the first 60 s of the gap and then stands still: 150
    // is 30 s in and maps to 150 / 180 = 5/6, while 180 to 3720 all map to 1. Times outside the
    // samples are clamped.
    const Case cases[] = {
        {-50, 0}, {0, 0}, {60, 1.0 / 3}, {120, 2.0 / 3}, {150, 5.0 / 6},
        {180, 1}, {2000, 1}, {3720, 1}, {9000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_NEAR(axis.unit(c.seconds), c.unit, 1e-12);
        EXPECT_NEAR(axis.x(c.seconds, 300), 300 * c.unit, 1e-9);
    }
}

TEST(ChartTimeAxisTest, LinearWhenIdleShown) {
    const auto axis = ChartTimeAxis::withGapIndices(std::vector<double>{100, 160, 1100}, {2}, false);
    EXPECT_DOUBLE_EQ(axis.unit(600), 0.5);
    EXPECT_DOUBLE_EQ(axis.unit(1100), 1);
    EXPECT_DOUBLE_EQ(axis.unit(50), 0);
    EXPECT_DOUBLE_EQ(axis.unit(5000), 1);
    // The span is raised to 1 s here, so the later of two samples 0.5 s apart sits halfway along
    // the axis.
    const auto halfSecond = ChartTimeAxis::withGapIndices(std::vector<double>{10, 10.5}, {}, false);
    EXPECT_DOUBLE_EQ(halfSecond.unit(10.5), 0.5);
}

TEST(ChartTimeAxisTest, InverseSnapsInsideStubsToTheNearerSide) {
    const auto axis = ChartTimeAxis::withGapIndices(std::vector<double>{0, 60, 120, 3720}, {3}, true);
    struct Case {
        double unit;
        double seconds;
    };
    const Case cases[] = {
        {-1, 0},  {0, 0},      {1.0 / 3, 60}, {2.0 / 3, 120},  // up to the gap: linear
        {0.7, 120},                                            // 6 of 60 s into the stub
        {0.95, 3720},                                          // 51 of 60 s
        {0.75, 120},                                           // 15 of 60 s
        {1, 3720}, {2, 3720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_NEAR(axis.secondsAtUnit(c.unit), c.seconds, 1e-9);
    }
    // Exactly half way through a stub: the gap's end.
    const auto tie =
        ChartTimeAxis::withGapIndices(std::vector<double>{0, 50, 100, 150, 3750}, {4}, true);
    // The span is 200, so 0.875 is axis second 175, which is 25 s into the 50 s stub; 0.87 is 174,
    // just short of half.
    EXPECT_DOUBLE_EQ(tie.secondsAtUnit(0.875), 3750);
    EXPECT_DOUBLE_EQ(tie.secondsAtUnit(0.87), 150);
    // Past a gap the inverse runs on from the gap's end.
    const auto twoGaps =
        ChartTimeAxis::withGapIndices(std::vector<double>{0, 60, 120, 1060, 1120, 5000}, {3, 5}, true);
    // The axis spans 300 s and the first stub takes 120 to 180, so 0.7 is axis second 210, which
    // is 30 s past 1060.
    EXPECT_NEAR(twoGaps.secondsAtUnit(0.7), 1090, 1e-9);
    EXPECT_NEAR(twoGaps.unit(1090), 0.7, 1e-12);
}

TEST(ChartTimeAxisTest, FlagsAndThresholdChooseTheSameGaps) {
    const std::vector<double> stamps{0, 60, 120, 3720, 3780};
    std::vector<WallTime> dates;
    for (double s : stamps) dates.push_back(*dateFromReferenceDateSeconds(s));
    // The flag at index 0 never makes a gap.
    const auto byFlags =
        ChartTimeAxis::withGapFlags(dates, {true, false, false, true, false}, true);
    const auto byThreshold = ChartTimeAxis::withThreshold(stamps, 180, true);
    const auto byIndices = ChartTimeAxis::withGapIndices(stamps, {3}, true);
    EXPECT_EQ(byFlags.gaps, byIndices.gaps);
    EXPECT_EQ(byThreshold.gaps, byIndices.gaps);
    // 3780 s less the 3600 s gap plus a 60 s stub.
    EXPECT_DOUBLE_EQ(byFlags.span, 240);
    // The interval equal to the threshold is no gap.
    EXPECT_TRUE(ChartTimeAxis::withThreshold(std::vector<double>{0, 180}, 180, true).gaps.empty());
    EXPECT_DOUBLE_EQ(byFlags.unit(dates[4]), 1);
    EXPECT_EQ(byFlags.dateAtUnit(0.5), *dateFromReferenceDateSeconds(120));
}

TEST(ChartGapPatternTest, GapRangesPairEachFlaggedSampleWithItsPredecessor) {
    using Range = ChartGapPattern::GapRange;
    EXPECT_EQ(ChartGapPattern::gapRanges({false, true, false, true}),
              (std::vector<Range>{{0, 1}, {2, 3}}));
    EXPECT_TRUE(ChartGapPattern::gapRanges({true}).empty());
    EXPECT_TRUE(ChartGapPattern::gapRanges({}).empty());
    // Index 0 has no predecessor, so its flag yields no range.
    EXPECT_EQ(ChartGapPattern::gapRanges({true, true}), (std::vector<Range>{{0, 1}}));
}

}  // namespace
}  // namespace pelmox
