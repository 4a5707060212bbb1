/*
 * Checks how power readings become energy in two ways: in one pass over a finished list of points,
 * and reading by reading while a session runs. Both apply the trapezoid rule between neighbours,
 * sort time into collected or missing, and count what they reject. Averages and coverage are
 * derived from those figures. The last test copies the running figures into a session record.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "Services/Insights/HistoricalEnergyMath.h"
#include "Services/Insights/SessionEnergyAccumulator.h"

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

// The first row averages 15 W over 60 s, which is 900 J or 0.25 Wh. The limit is inclusive: 300 s
// counts, 301 s is missing. Validity is judged before length, so a negative reading across 900 s
// is rejected and adds no missing time. A limit of zero or NaN leaves all four figures at zero.
TEST(HistoricalEnergyMathTest, IntegrationTable) {
    using Points = std::vector<std::pair<WallTime, double>>;
    struct Case {
        const char* name;
        Points points;
        double maximumInterval;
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
        EXPECT_NEAR(result.wattHours, c.expected.wattHours, 1e-12);
        EXPECT_DOUBLE_EQ(result.collectedSeconds, c.expected.collectedSeconds);
        EXPECT_DOUBLE_EQ(result.missingSeconds, c.expected.missingSeconds);
        EXPECT_EQ(result.rejectedIntervals, c.expected.rejectedIntervals);
    }
}

TEST(HistoricalEnergyMathTest, AverageWattsOverCollectedTimeOnly) {
    const std::vector<std::pair<WallTime, double>> points{
        {at(0), 10}, {at(60), 10}, {at(2000), 30}, {at(2060), 30}};
    // One minute at 10 W and one at 30 W average 20 W. The 1940 s between them are left out,
    // although both ends have readings.
    const auto result = HistoricalEnergyMath::integrate(points, kHistoryGapSeconds);
    EXPECT_DOUBLE_EQ(result.collectedSeconds, 120);
    EXPECT_DOUBLE_EQ(result.missingSeconds, 1940);
    EXPECT_DOUBLE_EQ(result.averageWatts(), 20);
    // With nothing collected the average is 0, not 0 / 0.
    EXPECT_EQ(HistoricalEnergyIntegration{}.averageWatts(), 0);
}

TEST(SessionEnergyAccumulatorTest, AccumulatesMagnitudesAndAccountsForGaps) {
    SessionEnergyAccumulator acc;
    acc.append(at(0), -12, 300);  // the first reading only sets the reference
    EXPECT_EQ(acc.wattHours, 0);
    acc.append(at(60), -24, 300);  // discharge counts as positive energy
    // Going from -24 to 36 averages 30 W by magnitude; with signs kept it would be 6 W.
    acc.append(at(120), 36, 300);  // so does charge
    // The reading after a pause becomes the new reference, so the following minute counts again.
    acc.append(at(720), 36, 300);  // 600 s pause
    acc.append(at(780), 36, 300);
    EXPECT_NEAR(acc.wattHours, 60 * 18 / 3600.0 + 60 * 30 / 3600.0 + 60 * 36 / 3600.0, 1e-12);
    EXPECT_DOUBLE_EQ(acc.collectedSeconds, 180);
    EXPECT_DOUBLE_EQ(acc.missingSeconds, 600);
    EXPECT_EQ(acc.rejectedIntervals, 0);
    EXPECT_NEAR(acc.averageWatts(), acc.wattHours * 3600 / 180, 1e-12);
    // Coverage is collected time over collected plus missing time.
    EXPECT_DOUBLE_EQ(acc.coverageRatio(), 180.0 / 780.0);
}

TEST(SessionEnergyAccumulatorTest, RejectedReadings) {
    SessionEnergyAccumulator acc;
    acc.append(at(0), 10, 300);
    acc.append(at(60), kMathNaN, 300);  // rejected; the reference stays at t = 0
    ASSERT_TRUE(acc.previous);
    EXPECT_EQ(acc.previous->date, at(0));
    acc.append(at(120), 10, 300);
    EXPECT_DOUBLE_EQ(acc.collectedSeconds, 120) << "bridges the rejected reading";

    // Without the move, the reading at 160 s would be measured from 120 s and add 40 s instead of
    // 60.
    acc.append(at(100), 20, 300);  // earlier than the reference: rejected, but moves it
    EXPECT_EQ(acc.rejectedIntervals, 2);
    EXPECT_EQ(acc.previous->date, at(100));
    EXPECT_EQ(acc.previous->magnitudeWatts, 20);
    acc.append(at(100), 20, 300);  // same instant
    EXPECT_EQ(acc.rejectedIntervals, 3);
    acc.append(at(160), 20, 300);
    EXPECT_DOUBLE_EQ(acc.collectedSeconds, 180);

    SessionEnergyAccumulator fresh;
    // An unusable first reading is counted as rejected though no interval exists yet, and it sets
    // no reference.
    fresh.append(at(0), kMathInf, 300);
    EXPECT_EQ(fresh.rejectedIntervals, 1);
    EXPECT_FALSE(fresh.previous);
    EXPECT_EQ(fresh.averageWatts(), 0);
    EXPECT_EQ(fresh.coverageRatio(), 0);
}

TEST(SessionEnergyAccumulatorTest, FillsTheEndedSessionRecord) {
    SessionEnergyAccumulator acc;
    acc.append(at(0), -10, 300);
    // 360 s exceeds the limit, so the whole session so far is missing time.
    acc.append(at(360), -10, 300);
    SessionRecord record;
    acc.fillEnergyFigures(record);
    EXPECT_EQ(record.quality, HistoricalValueQuality::unavailable) << "nothing collected";
    EXPECT_EQ(record.missingDuration, 360);
    EXPECT_EQ(record.confidence, 0);

    acc.append(at(420), -20, 300);
    // Filling the same record again replaces the earlier figures. The new minute averages 15 W,
    // giving 0.25 Wh, and confidence is its share of the 420 s so far.
    acc.fillEnergyFigures(record);
    EXPECT_EQ(record.quality, HistoricalValueQuality::measured);
    EXPECT_DOUBLE_EQ(record.totalWh, 0.25);
    EXPECT_DOUBLE_EQ(record.avgWattage, 15);
    EXPECT_DOUBLE_EQ(record.collectedDuration, 60);
    EXPECT_DOUBLE_EQ(record.confidence, 60.0 / 420.0);
}

}  // namespace
}  // namespace pelmox
