/*
 * Checks how a series of time and power points is integrated into watt-hours, and how the time
 * between points is sorted into collected, missing or rejected. A table covers the rule for each
 * kind of interval and for unusable limits, and a second test derives the average power from such
 * a result. Points are written as offsets in seconds from a fixed instant, so the expected values
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "Services/HistoryMath/HistoricalEnergyMath.h"

namespace pelmox {
namespace {

using std::chrono::seconds;
const WallTime t0 = WallTime(seconds(1'700'000'000));
constexpr double kMathNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMathInf = std::numeric_limits<double>::infinity();

WallTime at(double offsetSeconds) {
    return t0 + std::chrono::duration_cast<WallTime::duration>(
                    std::chrono::duration<double>(offsetSeconds));
}

// Energy is mean power times hours: (10 + 20) / 2 W over 60 s is 0.25 Wh. An interval of exactly
// the limit still counts, so 36 W over 300 s gives 3 Wh, while 301 s is missing time. A bad value
// or a step that does not move forward is rejected, even across a gap, and adds to neither time. A
// limit of 0 or NaN yields an empty result.
TEST(HistoricalEnergyMathTest, IntegrationTable) {
    using Points = std::vector<std::pair<WallTime, double>>;
    struct Case {
        const char* name;
        Points points;
        double maximumInterval;
        // In order: watt-hours, collected seconds, missing seconds, rejected intervals.
        HistoricalEnergyIntegration expected;
    } cases[] = {
        {"trapezoid", {{at(0), 10}, {at(60), 20}}, 300, {0.25, 60, 0, 0}},
        {"at the limit", {{at(0), 36}, {at(300), 36}}, 300, {3, 300, 0, 0}},
        {"gap", {{at(0), 10}, {at(301), 20}}, 300, {0, 0, 301, 0}},
        {"negative first", {{at(0), -1}, {at(60), 20}}, 300, {0, 0, 0, 1}},
        {"negative second", {{at(0), 10}, {at(60), -1}}, 300, {0, 0, 0, 1}},
        {"negative across a gap", {{at(0), -1}, {at(900), 5}}, 300, {0, 0, 0, 1}},
        {"same instant", {{at(0), 10}, {at(0), 20}}, 300, {0, 0, 0, 1}},
        {"backwards", {{at(60), 10}, {at(0), 20}}, 300, {0, 0, 0, 1}},
        {"not finite", {{at(0), kMathNaN}, {at(60), 5}, {at(120), kMathInf}}, 300, {0, 0, 0, 2}},
        {"one point", {{at(0), 10}}, 300, {}},
        {"no points", {}, 300, {}},
        {"zero limit", {{at(0), 10}, {at(60), 20}}, 0, {}},
        {"NaN limit", {{at(0), 10}, {at(60), 20}}, kMathNaN, {}},
        // An unknown point (-1) rejects both intervals it touches; the rest still counts.
        {"mixed",
         {{at(0), 7.2},
          {at(100), 7.2},
          {at(200), -1},
          {at(300), 3.6},
          {at(1000), 3.6},
          {at(1100), 3.6}},
         300,
         {0.2 + 0.1, 200, 700, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = HistoricalEnergyMath::integrate(c.points, c.maximumInterval);
        // Energy is a sum of rounded products, such as 0.2 + 0.1 in the mixed case, so it gets a
        // small tolerance.
        EXPECT_NEAR(result.wattHours, c.expected.wattHours, 1e-12);
        EXPECT_DOUBLE_EQ(result.collectedSeconds, c.expected.collectedSeconds);
        EXPECT_DOUBLE_EQ(result.missingSeconds, c.expected.missingSeconds);
        EXPECT_EQ(result.rejectedIntervals, c.expected.rejectedIntervals);
    }
}

TEST(HistoricalEnergyMathTest, AverageWattsOverCollectedTimeOnly) {
    const std::vector<std::pair<WallTime, double>> points{
        {at(0), 10}, {at(60), 10}, {at(2000), 30}, {at(2060), 30}};
    const auto result = HistoricalEnergyMath::integrate(points, kHistoryGapSeconds);
    EXPECT_DOUBLE_EQ(result.collectedSeconds, 120);
    EXPECT_DOUBLE_EQ(result.missingSeconds, 1940);
    // The two collected minutes run at 10 W and 30 W, which averages to 20 W. Spreading the energy
    // over all 2060 s would give little more than 1 W.
    EXPECT_DOUBLE_EQ(result.averageWatts(), 20);
    // With no collected time the average is 0 instead of a division by zero.
    EXPECT_EQ(HistoricalEnergyIntegration{}.averageWatts(), 0);
}

}  // namespace
}  // namespace pelmox
