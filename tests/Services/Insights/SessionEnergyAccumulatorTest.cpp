/*
 * Feeds SessionEnergyAccumulator timed power readings with a 300-second limit on the gap it may
 * bridge, and checks its energy, time and rejection totals. A reading is paired with the stored
 * previous one, so the order of the appends matters: the interval between them is collected,
 * counted as missing, or rejected. The last test copies the totals into a SessionRecord.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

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

TEST(SessionEnergyAccumulatorTest, AccumulatesMagnitudesAndAccountsForGaps) {
    SessionEnergyAccumulator acc;
    acc.append(at(0), -12, 300);  // the first reading only sets the reference
    EXPECT_EQ(acc.wattHours, 0);
    acc.append(at(60), -24, 300);  // discharge counts as positive energy
    acc.append(at(120), 36, 300);  // so does charge
    // The interval is longer than the 300 s limit, so it adds to missingSeconds and gives no
    // energy, yet it does not count as rejected. This reading still becomes the reference for the
    // next one.
    acc.append(at(720), 36, 300);  // 600 s pause
    acc.append(at(780), 36, 300);
    // Mean magnitudes of neighbouring readings, 60 s apart: (12 + 24) / 2 = 18 W, (24 + 36) / 2 =
    // 30 W, then 36 W, together 1.4 Wh.
    EXPECT_NEAR(acc.wattHours, 60 * 18 / 3600.0 + 60 * 30 / 3600.0 + 60 * 36 / 3600.0, 1e-12);
    EXPECT_DOUBLE_EQ(acc.collectedSeconds, 180);
    EXPECT_DOUBLE_EQ(acc.missingSeconds, 600);
    EXPECT_EQ(acc.rejectedIntervals, 0);
    EXPECT_NEAR(acc.averageWatts(), acc.wattHours * 3600 / 180, 1e-12);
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

    acc.append(at(100), 20, 300);  // earlier than the reference: rejected, but moves it
    EXPECT_EQ(acc.rejectedIntervals, 2);
    EXPECT_EQ(acc.previous->date, at(100));
    EXPECT_EQ(acc.previous->magnitudeWatts, 20);
    acc.append(at(100), 20, 300);  // same instant
    EXPECT_EQ(acc.rejectedIntervals, 3);
    // Measured from the moved reference at 100, this adds 60 s to the 120 s collected before.
    acc.append(at(160), 20, 300);
    EXPECT_DOUBLE_EQ(acc.collectedSeconds, 180);

    SessionEnergyAccumulator fresh;
    fresh.append(at(0), kMathInf, 300);
    EXPECT_EQ(fresh.rejectedIntervals, 1);
    EXPECT_FALSE(fresh.previous);
    EXPECT_EQ(fresh.averageWatts(), 0);
    EXPECT_EQ(fresh.coverageRatio(), 0);
}

TEST(SessionEnergyAccumulatorTest, FillsTheEndedSessionRecord) {
    SessionEnergyAccumulator acc;
    acc.append(at(0), -10, 300);
    acc.append(at(360), -10, 300);
    SessionRecord record;
    acc.fillEnergyFigures(record);
    EXPECT_EQ(record.quality, HistoricalValueQuality::unavailable) << "nothing collected";
    EXPECT_EQ(record.missingDuration, 360);
    EXPECT_EQ(record.confidence, 0);

    acc.append(at(420), -20, 300);
    acc.fillEnergyFigures(record);
    EXPECT_EQ(record.quality, HistoricalValueQuality::measured);
    // (10 + 20) / 2 = 15 W over 60 s is 0.25 Wh; the confidence is the collected share of 60 + 360
    // s.
    EXPECT_DOUBLE_EQ(record.totalWh, 0.25);
    EXPECT_DOUBLE_EQ(record.avgWattage, 15);
    EXPECT_DOUBLE_EQ(record.collectedDuration, 60);
    EXPECT_DOUBLE_EQ(record.confidence, 60.0 / 420.0);
}

}  // namespace
}  // namespace pelmox
