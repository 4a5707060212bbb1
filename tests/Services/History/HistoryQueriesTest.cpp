/*
 * Checks what the history store's read methods return for stored rows: exact round trips, range
 * limits, gap flags, thinning, limits and the reading of NULL or unknown text. Data enters in two
 * ways: through the store's own insert methods, followed by a flush, or as raw SQL over a second
 * connection when a test needs rows the store would not write itself. The fixture supplies the
 * open store, that second connection and the home directory. Separate tests cover an empty store,
 * a store without a connection and a table that has disappeared.
 */
#include <cstdio>
#include <limits>
#include <string>

#include "Platform/Logging/Logger.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/LifetimeEnergyStore.h"
#include "Services/History/RecordingFixture.h"
#include "Services/History/SampleStore.h"
#include "Services/History/SessionStore.h"
#include "Services/HistoryMath/HistoricalPowerDownsampler.h"

namespace pelmox {
namespace {

using test::at;
using test::kNoon;
using test::sampleAt;

// As a sample budget, the largest 64-bit value switches thinning off, so a query returns each row
// in its range.
constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();

class HistoryQueriesTest : public test::RecordingFixture {};

// Every optional field gets a value, among them an ANE power of 0, which must come back as 0 and
// not as absent. The three quality fields hold three different grades, so a mix-up of their
// columns shows. The fractions used are exact in binary, which lets the comparison be exact.
PowerSample fullSample(double seconds) {
    PowerSample sample = sampleAt(seconds, 12.5);
    sample.batteryPct = 64.5;
    sample.ecpuW = 1.25;
    sample.pcpuW = 4.5;
    sample.gpuW = 2;
    sample.aneW = 0;
    sample.dramW = 0.75;
    sample.systemLoadW = 11;
    sample.powerInW = 30;
    sample.wallPowerW = 33;
    sample.thermalState = 2;
    sample.isCharging = true;
    sample.externalConnected = true;
    sample.temperatureC = 31.5;
    sample.observedDurationS = 30;
    sample.componentQuality = HistoricalValueQuality::measured;
    sample.systemPowerQuality = HistoricalValueQuality::inferred;
    sample.wallEstimateQuality = HistoricalValueQuality::legacy;
    sample.componentRejectionReason = "kept";
    sample.systemTotalW = 15;
    sample.batteryRailW = 12.25;
    sample.dcInW = 29;
    sample.thunderboltLeftW = 4;
    sample.thunderboltRightW = 0.5;
    sample.pdBrightnessW = 1.5;
    return sample;
}

// Compares the recorded fields one by one, so a failure names the field that differs. The gap flag
// is left out because it depends on the rows before a sample, not on the sample itself; callers
// check it on their own.
void expectSameSample(const PowerSample& read, const PowerSample& written) {
    EXPECT_EQ(read.timestamp, written.timestamp);
    EXPECT_EQ(read.wattage, written.wattage);
    EXPECT_EQ(read.batteryPct, written.batteryPct);
    EXPECT_EQ(read.ecpuW, written.ecpuW);
    EXPECT_EQ(read.pcpuW, written.pcpuW);
    EXPECT_EQ(read.gpuW, written.gpuW);
    EXPECT_EQ(read.aneW, written.aneW);
    EXPECT_EQ(read.dramW, written.dramW);
    EXPECT_EQ(read.systemLoadW, written.systemLoadW);
    EXPECT_EQ(read.powerInW, written.powerInW);
    EXPECT_EQ(read.wallPowerW, written.wallPowerW);
    EXPECT_EQ(read.thermalState, written.thermalState);
    EXPECT_EQ(read.isCharging, written.isCharging);
    EXPECT_EQ(read.externalConnected, written.externalConnected);
    EXPECT_EQ(read.temperatureC, written.temperatureC);
    EXPECT_EQ(read.observedDurationS, written.observedDurationS);
    EXPECT_EQ(read.componentQuality, written.componentQuality);
    EXPECT_EQ(read.systemPowerQuality, written.systemPowerQuality);
    EXPECT_EQ(read.wallEstimateQuality, written.wallEstimateQuality);
    EXPECT_EQ(read.componentRejectionReason, written.componentRejectionReason);
    EXPECT_EQ(read.systemTotalW, written.systemTotalW);
    EXPECT_EQ(read.batteryRailW, written.batteryRailW);
    EXPECT_EQ(read.dcInW, written.dcInW);
    EXPECT_EQ(read.thunderboltLeftW, written.thunderboltLeftW);
    EXPECT_EQ(read.thunderboltRightW, written.thunderboltRightW);
    EXPECT_EQ(read.pdBrightnessW, written.pdBrightnessW);
}

TEST_F(HistoryQueriesTest, SamplesRoundTripEveryColumn) {
    const PowerSample full = fullSample(kNoon);
    // This sample carries little more than a time and a wattage. Reading it back shows that absent
    // values are stored as absent and do not turn into 0.
    const PowerSample bare = sampleAt(kNoon + 30);
    store_->samples().insertPowerSample(full);
    store_->samples().insertPowerSample(bare);
    flush();

    const auto samples = store_->samples().queryPowerSamples(at(kNoon), at(kNoon + 30), kAll);
    ASSERT_EQ(samples.size(), 2u);
    {
        SCOPED_TRACE("every field present");
        expectSameSample(samples[0], full);
    }
    {
        SCOPED_TRACE("every optional absent");
        expectSameSample(samples[1], bare);
    }
    // The first sample has no predecessor in the answer, and the second follows after 30 s, so
    // neither is marked.
    EXPECT_FALSE(samples[0].precededByGap);
    EXPECT_FALSE(samples[1].precededByGap);
}

TEST_F(HistoryQueriesTest, SampleRangeIsInclusiveOrderedGapMarkedAndThinned) {
    // Inserted out of order; a 400 s pause before the fourth.
    for (double t : {kNoon + 60, kNoon, kNoon + 30, kNoon + 460, kNoon + 490}) {
        // The insertion order differs from the time order, so a query that relied on row ids would
        // return the samples in the wrong sequence.
        store_->samples().insertPowerSample(sampleAt(t));
    }
    flush();

    // Both limits coincide with samples and both are included: the answer holds +30, +60 and +460.
    // The step from +60 to +460 is 400 s and marks the last one as following a gap.
    auto samples = store_->samples().queryPowerSamples(at(kNoon + 30), at(kNoon + 460), kAll);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].timestamp, at(kNoon + 30));
    EXPECT_EQ(samples[2].timestamp, at(kNoon + 460));
    EXPECT_TRUE(samples[2].precededByGap);
    EXPECT_FALSE(samples[1].precededByGap);

    // A range whose start lies after its end is answered with nothing, not with the two limits
    // swapped.
    EXPECT_TRUE(store_->samples().queryPowerSamples(at(kNoon + 490), at(kNoon), kAll).empty());
    // A budget below 2 counts as 2: the first and the last survive.
    samples = store_->samples().queryPowerSamples(at(kNoon), at(kNoon + 490), 0);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].timestamp, at(kNoon));
    EXPECT_EQ(samples[1].timestamp, at(kNoon + 490));
    EXPECT_TRUE(samples[1].precededByGap);  // the pause lies among the dropped samples

    // The date range spans all stored samples, including those inserted out of order, and does not
    // depend on an earlier query's limits.
    const auto range = store_->samples().powerSampleDateRange();
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->first, at(kNoon));
    EXPECT_EQ(range->last, at(kNoon + 490));
    EXPECT_EQ(store_->samples().oldestPowerSampleDate(), at(kNoon));
    EXPECT_EQ(store_->databaseInfo().sampleCount, 5);
}

// A range longer than the budget is thinned while its rows are stepped: the answer is what
// thinning every row read at once gives, gap flags and rejection reasons included, also when
// the rows were inserted out of order (their ids then run in several stretches).
TEST_F(HistoryQueriesTest, ThinningWhileSteppingMatchesThinningEveryRow) {
    // The 5000 rows vary on several rhythms at once: an extra 400 s pause at every 700th row, a
    // change between discharging and charging every 300, a rejected reading every 211, and a 15 s
    // shift every 97. The shift is smaller than the 30 s step, so the time order holds. Since 37
    // and 5000 share no factor, (i * 37) % 5000 takes each value once and merely shuffles the
    // order of insertion.
    ASSERT_EQ(file_->exec(
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
                  "INSERT INTO power_samples (timestamp, wattage, battery_pct, ecpu_w, gpu_w, "
                  "is_charging, external_connected, temperature_c, component_quality, "
                  "component_rejection_reason) SELECT 1710000000 + i * 30 + (i / 700) * 400 "
                  "+ CASE WHEN i % 97 = 0 THEN 15 ELSE 0 END, "
                  "CASE WHEN (i / 300) % 2 = 0 THEN -5 - i % 13 ELSE 12 + i % 5 END, 20 + i % 80, "
                  "(i * 7919) % 31 * 0.1, (i * 104729) % 17 * 0.5, (i / 300) % 2, (i / 300) % 2, "
                  "30 + i % 9, CASE WHEN i % 211 = 0 THEN 'rejected' ELSE 'measured' END, "
                  "CASE WHEN i % 211 = 0 THEN 'too much' END FROM n ORDER BY (i * 37) % 5000"),
              SQLITE_OK);
    // The full read doubles as a check of the seed: 5000 rows have to arrive before any thinning
    // is compared.
    const auto every = store_->samples().queryPowerSamples(at(0), at(2e9), kAll);
    ASSERT_EQ(every.size(), 5000u);
    // Each budget is below the 5000 rows, so thinning takes place in every round. The values 2 and
    // 3 leave room for little more than the end points.
    for (std::int64_t budget : {2, 3, 120, 240, 1000}) {
        SCOPED_TRACE(budget);
        // The reference gives the downsampler all rows at once. The store has to reach the same
        // choice while it sees the rows one after another.
        const auto expected = HistoricalPowerDownsampler::downsample(every, budget);
        const auto thinned = store_->samples().queryPowerSamples(at(0), at(2e9), budget);
        // The sizes must agree before the loop, since it uses one index for both lists.
        ASSERT_EQ(thinned.size(), expected.size());
        for (std::size_t i = 0; i < thinned.size(); ++i) {
            SCOPED_TRACE(i);
            expectSameSample(thinned[i], expected[i]);
            EXPECT_EQ(thinned[i].precededByGap, expected[i].precededByGap);
        }
    }
}

TEST_F(HistoryQueriesTest, AnEmptyStoreReadsAsEmpty) {
    // The lifetime total lives in a row of its own, so it can be set while there are no samples.
    // It has to be returned as stored.
    file_->exec("UPDATE lifetime_energy_state SET last_ts = 50, accumulated_wh = 7.5");
    EXPECT_TRUE(store_->samples().queryPowerSamples(at(0), at(kNoon), kAll).empty());
    EXPECT_FALSE(store_->samples().oldestPowerSampleDate().has_value());
    EXPECT_FALSE(store_->samples().powerSampleDateRange().has_value());
    EXPECT_TRUE(store_->sessions().queryRecentSessions(3).empty());
    EXPECT_TRUE(store_->dailyMetrics().queryDailyBatteryMetrics().empty());
    EXPECT_TRUE(store_->dailyMetrics().queryCapacityLog().empty());
    EXPECT_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 7.5);
    // Asking for the total must not move the time stamp or the sum, as a later sample continues
    // from both.
    EXPECT_EQ(file_->rows("SELECT last_ts, accumulated_wh FROM lifetime_energy_state"),
              (std::vector<std::vector<std::string>>{{"50.0", "7.5"}}));

    const auto info = store_->databaseInfo();
    EXPECT_EQ(info.sampleCount, 0);
    // The reported size is that of the main database file alone; a write-ahead log beside it is
    // not counted.
    EXPECT_EQ(info.bytes, static_cast<std::int64_t>(std::filesystem::file_size(home_.databaseFile())));
    EXPECT_GT(info.bytes, 0);
}

TEST(HistoryQueriesWithoutConnectionTest, ReadsGiveTheirEmptyValues) {
    test::StoreHome home;
    // Without a data directory the store has no place for its file. It still opens as an object,
    // and each read below has to give its empty value instead of failing.
    home.paths.dataHome.clear();
    auto store = home.open();
    EXPECT_TRUE(store->samples().queryPowerSamples(at(0), at(kNoon), kAll).empty());
    EXPECT_FALSE(store->samples().powerSampleDateRange().has_value());
    EXPECT_TRUE(store->sessions().queryRecentSessions(3).empty());
    EXPECT_EQ(store->lifetimeEnergy().totalComponentEnergy_Wh(), 0);
    EXPECT_EQ(store->databaseInfo().bytes, 0);
    EXPECT_EQ(store->databaseInfo().sampleCount, 0);
    EXPECT_FALSE(store->epochs().currentBatteryEpoch().has_value());
    // Reconciling would normally record an epoch. With no connection there is nothing to store it
    // in, so the answer is empty rather than an epoch that exists only in memory.
    EXPECT_FALSE(store->epochs().reconcileBatteryEpoch("S1", 1, 5000, 4800, at(kNoon)).has_value());
    EXPECT_TRUE(store->coverage().queryCollectionIntervals(at(0), at(kNoon)).empty());
    // Coverage is the exception to answers of zero: with nothing recorded, the whole range from 0
    // to 60 counts as missing.
    EXPECT_EQ(store->coverage().historicalCoverage(at(0), at(60)).missingSeconds, 60);
}

TEST_F(HistoryQueriesTest, SessionRowsDecodeByTheReadingConventions) {
    // Each row breaks a different convention, apart from the first, which is complete. The others
    // bring an id that is not a UUID, NULL in several columns together with an unknown quality,
    // and an unknown mode.
    ASSERT_EQ(file_->exec(
                  "INSERT INTO sessions (id, start_time, end_time, start_pct, end_pct, "
                  "is_charging, avg_wattage, total_wh, mode, collected_duration_s, "
                  "missing_duration_s, quality, confidence) VALUES "
                  "('E621E1F8-C36C-495A-93FC-0C247A3E6E5F', 400, 500, 20, 60, 1, 30, 0.8, "
                  "'charging', 95, 5, 'measured', 0.95), "
                  "('not-a-uuid', 300, 350, 1, 2, 0, 1, 1, 'battery', 0, 0, 'measured', 0), "
                  "('0a1b2c3d-0000-4000-8000-00000000000a', 200, NULL, NULL, 5, 0, NULL, NULL, "
                  "'battery', 0, 0, 'bogus', 0), "
                  "('0A1B2C3D-0000-4000-8000-00000000000B', 100, 150, 1, 1, 0, 1, 1, "
                  "'hovering', 0, 0, 'legacy', 0)"),
              SQLITE_OK);

    // Sessions come newest first, so a limit of 3 reads the starts 400, 300 and 200. The one at
    // 300 is skipped while decoding and no older row takes its place, which leaves two.
    const auto sessions = store_->sessions().queryRecentSessions(3);
    // The row that is not a UUID is skipped but still counts against the limit.
    ASSERT_EQ(sessions.size(), 2u);
    SessionRecord expected;
    expected.id = *UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    expected.startTime = at(400);
    expected.endTime = at(500);
    expected.startPct = 20;
    expected.endPct = 60;
    expected.isCharging = true;
    expected.avgWattage = 30;
    expected.totalWh = 0.8;
    expected.mode = PowerSessionMode::charging;
    expected.collectedDuration = 95;
    expected.missingDuration = 5;
    expected.quality = HistoricalValueQuality::measured;
    expected.confidence = 0.95;
    // Comparing whole records also covers fields that are not named in the checks below.
    EXPECT_EQ(sessions[0], expected);
    EXPECT_EQ(sessions[1].endTime, at(0));  // NULL reads as 1970
    EXPECT_EQ(sessions[1].startPct, 0);
    // An unknown quality falls back to "unavailable", so text the code cannot interpret is not
    // taken for a measurement.
    EXPECT_EQ(sessions[1].quality, HistoricalValueQuality::unavailable);

    // With room for all four rows the oldest one comes in too. Three remain, again without the row
    // that has no valid id.
    const auto all = store_->sessions().queryRecentSessions(10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].mode, PowerSessionMode::legacy);  // unknown text
}

// There are 10001 rows, one more than the upper bound, so the largest limit has to leave one out.
// At the lower end a limit of 0 or -1 still returns one session.
TEST_F(HistoryQueriesTest, SessionLimitIsClampedToOneThroughTenThousand) {
    std::string sql = "INSERT INTO sessions (id, start_time, end_time) VALUES ";
    for (int i = 0; i < 10001; ++i) {
        // A UUID in text form has 36 characters; the last place is for the terminating zero.
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        // All rows go into one INSERT statement, which is a single transaction and far quicker
        // than ten thousand separate ones.
        sql += (i == 0 ? "('" : ", ('") + std::string(id) + "', " + std::to_string(i) + ", " +
               std::to_string(i + 1) + ")";
    }
    ASSERT_EQ(file_->exec(sql), SQLITE_OK);
    struct Case {
        std::int32_t limit;
        std::size_t expected;
    };
    // A negative limit would otherwise read every row.
    for (const auto& row : {Case{-1, 1}, Case{0, 1}, Case{3, 3}, Case{50000, 10000}}) {
        SCOPED_TRACE(row.limit);
        EXPECT_EQ(store_->sessions().queryRecentSessions(row.limit).size(), row.expected);
    }
}

// The recent sessions' statement is kept between reads: each read sees what was written since
// and leaves no read open that would hold the log back from a full checkpoint.
TEST_F(HistoryQueriesTest, RecentSessionsSeeNewRowsAndHoldNoReadOpen) {
    // The rows are written over the second connection, so the store's kept statement has to notice
    // changes it did not make itself. Using the start time as the end of the id keeps the ids
    // unique.
    const auto insert = [&](int start) {
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", start);
        ASSERT_EQ(file_->exec("INSERT INTO sessions (id, start_time, end_time) VALUES ('" + std::string(id) + "', " +
                              std::to_string(start) + ", " + std::to_string(start + 1) + ")"),
                  SQLITE_OK);
    };
    insert(100);
    ASSERT_EQ(store_->sessions().queryRecentSessions(10).size(), 1u);
    insert(200);
    // The same statement runs a second time. If it were still stepping through its first result,
    // it would see the old snapshot and miss the session at 200.
    const auto sessions = store_->sessions().queryRecentSessions(10);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].startTime, at(200));

    int logFrames = -1;
    int checkpointed = -1;
    // A TRUNCATE checkpoint needs every reader to be off the log. A kept statement that had not
    // been reset would hold its read transaction open, and the call would return SQLITE_BUSY
    // instead of SQLITE_OK.
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(file_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames,
                                        &checkpointed),
              SQLITE_OK);
}

TEST_F(HistoryQueriesTest, DailyMetricsSkipDaysWithoutCapacityAndRoundTheMeans) {
    // The days are inserted out of order. Two of the five have to drop out: 2024-03-02 has
    // temperatures but no capacity, and 2024-03-04 has a design capacity of 0. The day with a NULL
    // nominal capacity stays, since its design capacity and health are known.
    ASSERT_EQ(file_->exec(
                  "INSERT INTO daily_battery_metrics (day_key, day_start, nominal_capacity_mah, "
                  "design_capacity_mah, cycle_count, health_pct, capacity_sample_count, "
                  "avg_temperature_c, max_temperature_c, temperature_observed_s, "
                  "temperature_sample_count, quality) VALUES "
                  "('2024-03-03', 300, 4321.5, 5000.4, 7, 86.4, 2, 31.2, NULL, 60, 2, 'measured'), "
                  "('2024-03-01', 100, 4000, 5000, 5, 80, 1, NULL, NULL, 0, 0, 'estimated'), "
                  "('2024-03-02', 200, NULL, NULL, NULL, NULL, 0, 30, 32, 30, 1, 'measured'), "
                  "('2024-03-04', 400, 4000, 0, 8, 80, 1, NULL, NULL, 0, 0, 'measured'), "
                  "('2024-03-05', 500, NULL, 5000, NULL, 70, 1, 29, 35, 30, 1, 'odd')"),
              SQLITE_OK);

    const auto metrics = store_->dailyMetrics().queryDailyBatteryMetrics();
    ASSERT_EQ(metrics.size(), 3u);
    DailyBatteryMetric rounded;
    rounded.dayStart = at(300);
    // Stored means are reals and the record holds whole mAh: 4321.5 becomes 4322, and 5000.4
    // becomes 5000. Cutting off the fraction would give 4321 for the first.
    rounded.nominalCapacity_mAh = 4322;
    rounded.designCapacity_mAh = 5000;
    rounded.cycleCount = 7;
    rounded.healthPct = 86.4;
    rounded.averageTemperature_C = 31.2;
    rounded.capacitySampleCount = 2;
    rounded.temperatureObservedDuration = 60;
    rounded.temperatureSampleCount = 2;
    rounded.quality = HistoricalValueQuality::measured;
    EXPECT_EQ(metrics[0].dayStart, at(100));
    // The maximum temperature is NULL in this row and is not set in the expected record either, so
    // the two must agree on what absent looks like.
    EXPECT_EQ(metrics[1], rounded);
    EXPECT_EQ(metrics[2].nominalCapacity_mAh, 0);  // NULL
    EXPECT_EQ(metrics[2].quality, HistoricalValueQuality::unavailable);

    // The capacity log is built from the same days as the metrics, so the same three remain and in
    // the same order.
    const auto log = store_->dailyMetrics().queryCapacityLog();
    ASSERT_EQ(log.size(), 3u);
    struct Case {
        const char* name;
        double maxTemperature;
    };
    // These follow the order of the three days. The maximum is preferred; without it the average
    // stands in, and without either the value is 0. The last day has an average of 29 and a
    // maximum of 35, so the result also shows which of the two wins.
    const Case cases[] = {{"neither temperature", 0}, {"average only", 31.2}, {"maximum", 35}};
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The size check above ties this index to the three cases and to the metrics list.
        EXPECT_EQ(log[i].maxTemperature_C, cases[i].maxTemperature);
        EXPECT_EQ(log[i].timestamp, metrics[i].dayStart);
        EXPECT_EQ(log[i].nominalCapacity_mAh, metrics[i].nominalCapacity_mAh);
        EXPECT_EQ(log[i].designCapacity_mAh, metrics[i].designCapacity_mAh);
        EXPECT_EQ(log[i].cycleCount, metrics[i].cycleCount);
        EXPECT_EQ(log[i].healthPct, metrics[i].healthPct);
    }
}

TEST_F(HistoryQueriesTest, AFailedPrepareIsReportedAndGivesTheEmptyValue) {
    ASSERT_EQ(file_->exec("DROP TABLE sessions; DROP TABLE daily_battery_metrics"), SQLITE_OK);
    // This comes before the capture is created, so messages it may cause do not enter the counts
    // below.
    noticeSchemaChange();
    LogCapture capture;
    EXPECT_TRUE(store_->sessions().queryRecentSessions(3).empty());
    EXPECT_TRUE(store_->dailyMetrics().queryCapacityLog().empty());
    // The recent sessions' statement is kept prepared from the start, so its table's loss shows
    // when it runs.
    EXPECT_EQ(capture.count(LogLevel::error, "queryRecentSessions step failed: rc=1"), 1u);
    // The call was queryCapacityLog, yet the message names queryDailyBatteryMetrics, because the
    // log is derived from that query. Its statement is prepared at the time of the call, so the
    // missing table already shows there.
    EXPECT_EQ(capture.count(LogLevel::error, "queryDailyBatteryMetrics prepare failed: rc=1"), 1u);
}

}  // namespace
}  // namespace pelmox
