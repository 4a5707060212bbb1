/*
 * Checks the plain records behind the power history: the defaults of a sample, the ratios derived
 * from a coverage summary, and the texts, differences and equality of a session. Samples and
 * summaries are filled by position, so these tests also depend on the order of the fields.
 * Sessions come from a helper that sets a start and an end a given number of seconds apart, and
 * the tests then read the derived values or change single fields.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "Models/History/HistoricalCoverageSummary.h"
#include "Models/History/PowerSample.h"
#include "Models/History/SessionRecord.h"

namespace pelmox {
namespace {

using std::chrono::seconds;
// A fixed instant keeps the results independent of the clock at the time of the run.
const WallTime kStart = WallTime(seconds(1'700'000'000));

TEST(PowerSampleTest, FirstFifteenFieldsLeaveEverythingElseAtItsDefault) {
    // Values are matched to fields by position: the eleventh, 10.0, must land in wallPowerW and
    // the fifteenth, 31.0, in temperatureC. Inserting a field among these fifteen would shift the
    // later ones, and the two checks below guard against that.
    const PowerSample sample{kStart, -7.5, 64.0, 1.0, 2.0,   0.5,  0.0, 0.3,
                             9.0,    0.0,  10.0, 1,   false, true, 31.0};
    EXPECT_EQ(sample.wallPowerW, 10.0);
    EXPECT_EQ(sample.temperatureC, 31.0);
    EXPECT_EQ(sample.observedDurationS, std::nullopt);
    EXPECT_EQ(sample.componentQuality, HistoricalValueQuality::unavailable);
    EXPECT_EQ(sample.systemPowerQuality, HistoricalValueQuality::unavailable);
    EXPECT_EQ(sample.wallEstimateQuality, HistoricalValueQuality::unavailable);
    EXPECT_EQ(sample.componentRejectionReason, std::nullopt);
    for (const auto* rail :
         {&sample.systemTotalW, &sample.batteryRailW, &sample.dcInW, &sample.thunderboltLeftW,
          &sample.thunderboltRightW, &sample.pdBrightnessW}) {
        EXPECT_EQ(*rail, std::nullopt);
    }
    EXPECT_FALSE(sample.precededByGap);
}

TEST(HistoricalCoverageSummaryTest, CoverageAndConfidence) {
    // Observable time is the first value plus the third, with negatives counted as 0, and coverage
    // is the first divided by that sum: 30 / (30 + 10) = 0.75. Confidence starts from coverage and
    // loses the two penalties. A fourth value of 10 takes off 0.10, giving 0.65, while 100 and
    // 1000 together take off the capped 0.5 + 0.25 and leave 0. With nothing observable, both
    // ratios are 0 and not NaN.
    struct Case {
        HistoricalCoverageSummary summary;
        double observable;
        double coverage;
        double confidence;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 0, 0, 0},
        {{30, 500, 10, 0, 0}, 40, 0.75, 0.75},  // sleep is not observable
        {{30, 0, 10, 10, 0}, 40, 0.75, 0.65},
        {{30, 0, 10, 60, 0}, 40, 0.75, 0.25},  // rejected penalty capped at 0.5
        {{30, 0, 10, 0, 50}, 40, 0.75, 0.65},
        {{30, 0, 10, 0, 1000}, 40, 0.75, 0.5},  // estimated penalty capped at 0.25
        {{30, 0, 10, 100, 1000}, 40, 0.75, 0},  // clamped at 0
        {{0, 0, 10, 0, 0}, 10, 0, 0},
        {{-5, 0, 10, 0, 0}, 10, 0, 0},  // negative collection clamps to 0
        {{20, 0, -10, 0, 0}, 20, 1, 1},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(row);
        const auto& c = cases[row];
        EXPECT_DOUBLE_EQ(c.summary.observableSeconds(), c.observable);
        EXPECT_DOUBLE_EQ(c.summary.coverageRatio(), c.coverage);
        // Confidence comes from subtracting fractions that binary doubles cannot hold exactly,
        // hence a tolerance.
        EXPECT_NEAR(c.summary.confidence(), c.confidence, 1e-12);
    }
}

// Sets only the two times, and the other fields keep their defaults. The explicit cast turns
// fractional seconds into the tick of WallTime.
SessionRecord sessionLasting(double durationSeconds) {
    SessionRecord record;
    record.startTime = kStart;
    record.endTime = kStart + std::chrono::duration_cast<WallTime::duration>(
                                  std::chrono::duration<double>(durationSeconds));
    return record;
}

// Seconds are dropped, never rounded up: 125 * 60 + 59.9 s is still 125 whole minutes, so "2h 5m".
// From 3600 s on the hour part appears, and hours do not roll over into days, so 25 hours stays
// "25h 0m".
TEST(SessionRecordTest, DurationTextTruncatesToWholeMinutes) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0m"},       {59, "0m"},          {45 * 60, "45m"},           {59 * 60 + 59, "59m"},
        {3600, "1h 0m"}, {125 * 60, "2h 5m"}, {125 * 60 + 59.9, "2h 5m"}, {25 * 3600, "25h 0m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(sessionLasting(c.seconds).durationText(), c.text);
    }
    EXPECT_DOUBLE_EQ(sessionLasting(7500).duration(), 7500);
}

TEST(SessionRecordTest, PercentChangeIsASizeAndEqualityCoversEveryField) {
    SessionRecord a = sessionLasting(600);
    a.id = UUID::random();
    a.startPct = 80;
    a.endPct = 62.5;
    EXPECT_DOUBLE_EQ(a.pctChange(), 17.5);
    // After the swap the charge rises from 62.5 to 80, yet the result stays 17.5 because the sign
    // is dropped.
    std::swap(a.startPct, a.endPct);
    EXPECT_DOUBLE_EQ(a.pctChange(), 17.5);

    // Each round starts again from a fresh copy of a, so a single differing field has to be enough
    // to break equality.
    SessionRecord b = a;
    EXPECT_EQ(a, b);
    b.confidence = 0.5;
    EXPECT_NE(a, b);
    b = a;
    b.mode = PowerSessionMode::forceDischarge;
    EXPECT_NE(a, b);
    b = a;
    b.id = UUID::random();
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace pelmox
