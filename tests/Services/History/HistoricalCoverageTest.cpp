/*
 * Checks how a time range is split into collected, sleeping and missing seconds. Samples and
 * intervals are written through the store and flushed, then historicalCoverage adds up the time.
 * Sleep is clipped to the range and capped at its length, collected time comes from observed
 * durations or from the steps between samples, and what remains is missing. Cases that share a
 * database lie hours apart so that one does not reach into the next.
 */
#include <string>

#include "Platform/Logging/Logger.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/RecordingFixture.h"
#include "Services/History/SampleStore.h"

namespace pelmox {
namespace {

using test::at;
using test::kNoon;
using test::sampleAt;

constexpr double kHour = 3600;

class HistoricalCoverageTest : public test::RecordingFixture {
protected:
    // Samples every `step` seconds in [from, to), without observed durations.
    void samplesEvery(double step, double from, double to) {
        for (double t = from; t < to; t += step) store_->samples().insertPowerSample(sampleAt(t));
    }
    void sleep(double from, double to) {
        store_->coverage().insertCollectionInterval(at(from), at(to), CollectionIntervalStatus::sleep,
                                         "NSWorkspace sleep/wake");
    }
    HistoricalCoverageSummary coverage(double from, double to) {
        // The inserts are flushed before the query, so a test may call this right after writing. A
        // test that queries the intervals directly has to flush first, or call this before.
        flush();
        return store_->coverage().historicalCoverage(at(from), at(to));
    }
};

HistoricalCoverageSummary summary(double collected, double sleeping, double missing,
                                  std::int64_t rejected = 0, std::int64_t estimated = 0) {
    return HistoricalCoverageSummary{collected, sleeping, missing, rejected, estimated};
}

TEST_F(HistoricalCoverageTest, AnEmptyRangeIsAllZerosAndTheOrderDoesNotMatter) {
    samplesEvery(30, kNoon, kNoon + 600);
    EXPECT_EQ(coverage(kNoon, kNoon), summary(0, 0, 0));
    // A reversed range gives the same result as the ordered one, unlike in
    // queryCollectionIntervals, where it gives nothing.
    EXPECT_EQ(coverage(kNoon + kHour, kNoon), coverage(kNoon, kNoon + kHour));
    // The first of the 20 samples has no step before it, so 19 × 30 = 570 seconds are collected.
    EXPECT_EQ(coverage(kNoon, kNoon + kHour), summary(570, 0, kHour - 570));
}

TEST_F(HistoricalCoverageTest, SamplesEveryThirtySecondsCoverTheHourButTheFirstStep) {
    samplesEvery(30, kNoon, kNoon + kHour);
    EXPECT_EQ(coverage(kNoon, kNoon + kHour), summary(119 * 30, 0, 30));
}

TEST_F(HistoricalCoverageTest, SleepIsNeitherCollectedNorMissing) {
    samplesEvery(30, kNoon, kNoon + kHour / 2);
    sleep(kNoon + kHour / 2, kNoon + kHour);
    // 59 steps give 1770 seconds; 3600 - 1770 - 1800 leaves the first step as missing.
    EXPECT_EQ(coverage(kNoon, kNoon + kHour), summary(59 * 30, 1800, 30));
    EXPECT_EQ(store_->coverage().queryCollectionIntervals(at(kNoon), at(kNoon + kHour)),
              (std::vector<CollectionIntervalRecord>{
                  {1, at(kNoon + kHour / 2), at(kNoon + kHour), CollectionIntervalStatus::sleep,
                   "NSWorkspace sleep/wake"}}));
}

TEST_F(HistoricalCoverageTest, OnlyTheSleepInsideTheRangeCounts) {
    struct Case {
        const char* name;
        double sleepFrom, sleepTo;
        HistoricalCoverageSummary expected;
    };
    // Each case in its own hour, three hours apart; the range never holds samples.
    const Case cases[] = {
        {"starts an hour before, ends in the middle", -kHour, kHour / 2, summary(0, 1800, 1800)},
        {"ends an hour after, starts in the middle", kHour / 2, 2 * kHour, summary(0, 1800, 1800)},
        {"covers the whole range", -kHour, 2 * kHour, summary(0, kHour, 0)},
        {"touches the start only", -kHour, 0, summary(0, 0, kHour)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Sleep reaches at most two hours past its base, and the next one starts at the earliest
        // an hour before the next base, so with three hours between them no case's sleep enters
        // another's range.
        const double base = kNoon + 3 * kHour * static_cast<double>(i);
        sleep(base + cases[i].sleepFrom, base + cases[i].sleepTo);
        EXPECT_EQ(coverage(base, base + kHour), cases[i].expected);
    }
}

TEST_F(HistoricalCoverageTest, OverlappingSleepIsCappedAtTheSpan) {
    sleep(kNoon, kNoon + kHour);
    sleep(kNoon + kHour / 2, kNoon + kHour);
    samplesEvery(30, kNoon, kNoon + 600);
    // The two intervals add up to 5400 seconds but cannot exceed the 3600 of the range. Sleep
    // comes first: the 570 seconds of samples taken during it count as nothing.
    EXPECT_EQ(coverage(kNoon, kNoon + kHour), summary(0, kHour, 0));
}

TEST_F(HistoricalCoverageTest, ObservedDurationsAndGapsDecideTheCollectedTime) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::optional<double>>> samples;  // offset, observed
        double collected;
    };
    // A step of 300 seconds counts in full and one of 400 not at all, while an observed duration
    // is cut to 300. A positive observed duration replaces the step; zero is treated like a
    // duration that was not given.
    const Case cases[] = {
        {"two samples 400 s apart", {{0, {}}, {400, {}}}, 0},
        {"an observed 900 s counts 300 s", {{0, 900.0}}, 300},
        {"observed time wins over the step", {{0, {}}, {30, 12.0}}, 12},
        {"zero observed falls back to the step", {{0, {}}, {30, 0.0}}, 30},
        {"exactly 300 s apart", {{0, {}}, {300, {}}}, 300},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const double base = kNoon + 2 * kHour * static_cast<double>(i);
        for (const auto& [offset, observed] : cases[i].samples) {
            PowerSample sample = sampleAt(base + offset);
            sample.observedDurationS = observed;
            store_->samples().insertPowerSample(sample);
        }
        const auto result = coverage(base, base + kHour);
        EXPECT_EQ(result.collectedSeconds, cases[i].collected);
        EXPECT_EQ(result.missingSeconds, kHour - cases[i].collected);
    }
}

TEST_F(HistoricalCoverageTest, RejectedAndEstimatedSamplesAreCounted) {
    using Q = HistoricalValueQuality;
    struct Row {
        Q component, systemPower, wall;
    };
    // Rejected looks at the three qualities together and counts a row once. Estimated looks at the
    // first two, where legacy and inferred count as well. The fifth row adds to both numbers,
    // which gives 3 and 3.
    const Row rows[] = {
        {Q::rejected, Q::measured, Q::measured},   // rejected
        {Q::measured, Q::measured, Q::rejected},   // rejected
        {Q::estimated, Q::measured, Q::measured},  // estimated
        {Q::measured, Q::legacy, Q::measured},     // estimated
        {Q::inferred, Q::inferred, Q::rejected},   // both
        {Q::measured, Q::measured, Q::legacy},     // neither: the wall grade is not counted
        {Q::unavailable, Q::unavailable, Q::unavailable},
    };
    double t = kNoon;
    for (const Row& row : rows) {
        PowerSample sample = sampleAt(t += 30);
        sample.componentQuality = row.component;
        sample.systemPowerQuality = row.systemPower;
        sample.wallEstimateQuality = row.wall;
        store_->samples().insertPowerSample(sample);
    }
    const auto result = coverage(kNoon, kNoon + kHour);
    EXPECT_EQ(result.rejectedCount, 3);
    EXPECT_EQ(result.estimatedCount, 3);
}

TEST_F(HistoricalCoverageTest, IntervalsAreStoredWithTheirTextsAndReadBackUnclipped) {
    LogCapture capture;
    // The reason holds a quote and SQL, and must come back unchanged as text, with the table still
    // there at the end.
    const std::string reason = "lid'); DROP TABLE power_samples; --";
    store_->coverage().insertCollectionInterval(at(kNoon + 60), at(kNoon), CollectionIntervalStatus::sleep);
    store_->coverage().insertCollectionInterval(at(kNoon + 100), at(kNoon + 100),
                                     CollectionIntervalStatus::missing, reason);
    // Stored second but starting first, so it leads the result below, and it keeps its own start
    // 500 seconds before the queried range.
    store_->coverage().insertCollectionInterval(at(kNoon - 500), at(kNoon + 10),
                                     CollectionIntervalStatus::rejected);
    store_->coverage().insertCollectionInterval(at(kNoon + 300), at(kNoon + 900),
                                     CollectionIntervalStatus::collected, "poll");
    store_->coverage().insertCollectionInterval(at(kNoon + 2000), at(kNoon + 2100),
                                     CollectionIntervalStatus::sleep);
    store_->coverage().insertCollectionInterval(at(kNoon), at(5e9), CollectionIntervalStatus::sleep);
    flush();

    // An interval that starts exactly at the end of the range, at 300, is included, and so is one
    // of no length. The one from 2000 on lies outside. The last insert would overlap the range, so
    // its absence shows that it was not stored.
    EXPECT_EQ(store_->coverage().queryCollectionIntervals(at(kNoon), at(kNoon + 300)),
              (std::vector<CollectionIntervalRecord>{
                  {2, at(kNoon - 500), at(kNoon + 10), CollectionIntervalStatus::rejected, {}},
                  {1, at(kNoon + 100), at(kNoon + 100), CollectionIntervalStatus::missing, reason},
                  {3, at(kNoon + 300), at(kNoon + 900), CollectionIntervalStatus::collected,
                   "poll"}}));
    // Reversed bounds touch nothing.
    EXPECT_TRUE(store_->coverage().queryCollectionIntervals(at(kNoon + 300), at(kNoon)).empty());
    // The reversed interval was dropped quietly; the one past the time range failed its check.
    EXPECT_EQ(capture.count(LogLevel::error), 1u);
    // 19 is SQLite's code for a violated constraint.
    EXPECT_EQ(capture.count(LogLevel::error, "insertCollectionInterval step failed: rc=19"), 1u);
    EXPECT_TRUE(file_->integer("SELECT COUNT(*) FROM power_samples").has_value());
}

TEST_F(HistoricalCoverageTest, AFailedStatisticsQueryCountsTheRangeAsMissing) {
    sleep(kNoon, kNoon + 600);
    flush();
    ASSERT_EQ(file_->exec("ALTER TABLE power_samples RENAME TO kept_samples"), SQLITE_OK);
    noticeSchemaChange();
    LogCapture capture;
    // Sleep still counts although the samples cannot be read, so the failure leaves 3000 seconds
    // as missing and nothing as collected.
    EXPECT_EQ(coverage(kNoon, kNoon + kHour), summary(0, 600, kHour - 600));
    EXPECT_EQ(capture.count(LogLevel::error, "historicalCoverage prepare failed: rc=1"), 1u);
}

}  // namespace
}  // namespace pelmox
