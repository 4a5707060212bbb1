/*
 * Sends samples, capacity entries, sessions and coverage intervals through a history store, then
 * reads the database back through a separate handle to check what the tables and the log hold.
 * Writes are queued, so a test has to flush, sync or destroy the store before it reads. Power
 * samples and capacity entries also feed one summary row per local calendar day, so several tests
 * compare the raw tables with the daily one. The last two tests open a store themselves, because
 * the conditions at opening are what they vary. Rows come back as text, so REAL values appear as
 * strings such as "37.5".
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/SessionRecord.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/RecordingFixture.h"
#include "Services/History/SampleStore.h"
#include "Services/History/SessionStore.h"
#include "Support/HeldDatabaseLock.h"

namespace pelmox {
namespace {

using test::at;
using test::kNoon;
using test::sampleAt;
using Opt = std::optional<double>;

// NaN compares false with every number, so a bare "value > limit" test would let it through. The
// cases below need NaN and infinity to be caught explicitly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// store_ takes the writes, while file_ reads the same database independently of it. That is why
// file_ can still count rows after a test has destroyed the store.
class HistoryRecordingTest : public test::RecordingFixture {
protected:
    // Returns the day's row as text, or an empty vector if the day has no row. Tests address the
    // eleven columns by position (1 is nominal capacity, 5 the capacity count, 6 the mean
    // temperature), so a change to the SELECT order has to be carried into them. The key is pasted
    // into the SQL unescaped and must be a plain date.
    std::vector<std::string> dayRow(const std::string& key) {
        const auto rows = file_->rows(
            "SELECT day_start, nominal_capacity_mah, design_capacity_mah, cycle_count, health_pct, "
            "capacity_sample_count, avg_temperature_c, max_temperature_c, temperature_observed_s, "
            "temperature_sample_count, quality FROM daily_battery_metrics WHERE day_key = '" +
            key + "'");
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }
    // An unreadable count becomes -1, which cannot be mistaken for the 0 of an empty table.
    std::int64_t count(const std::string& table) {
        return file_->integer("SELECT COUNT(*) FROM " + table).value_or(-1);
    }
};

// Every stored sample passes the plausibility check: implausible component figures are
// dropped together, and a wall estimate below what the Mac provably drew is graded rejected.
TEST_F(HistoryRecordingTest, QualityCheckedGradesComponentsAndWallEstimate) {
    // The fields are filled by position in the rows below: five component figures, then system
    // total, power input and wall estimate, then the two expected verdicts. An empty {} means the
    // figure was not reported, which differs from a reported 0.
    struct Case {
        const char* name;
        Opt ecpu, pcpu, gpu, ane, dram;
        Opt systemTotal, powerIn, wall;
        bool componentsRejected;
        bool wallRejected;
    };
    // Limits are inclusive: 30 W of ecpu passes, and so does a component sum of exactly 150 W.
    // Against a system total, a sum of 10 passes for 5 W and 27 passes for 20 W, but 10.5 and 27.5
    // fail. No single offset or factor fits both pairs, since 5 W extra or double is right for the
    // first and 7 W extra or 1.35 times for the second. The wall estimate has to reach the larger
    // of input and sum: with input 15 and sum 20, a wall of 18 is rejected.
    const Case cases[] = {
        {"ecpu 31 W", 31, 5, {}, {}, {}, {}, {}, {}, true, false},
        {"ecpu at its limit", 30, {}, {}, {}, {}, {}, {}, {}, false, false},
        {"pcpu over 60", {}, 60.1, {}, {}, {}, {}, {}, {}, true, false},
        {"gpu over 90", {}, {}, 90.5, {}, {}, {}, {}, {}, true, false},
        {"ane over 20", {}, {}, {}, 20.5, {}, {}, {}, {}, true, false},
        {"dram over 35", {}, {}, {}, {}, 35.5, {}, {}, {}, true, false},
        {"sum exactly 150", 30, 60, 60, {}, {}, {}, {}, {}, false, false},
        {"sum 150.1", 30, 60, 60.1, {}, {}, {}, {}, {}, true, false},
        {"system 5 W, sum 10", 5, 5, {}, {}, {}, 5, {}, {}, false, false},
        {"system 5 W, sum 10.5", 5, 5.5, {}, {}, {}, 5, {}, {}, true, false},
        {"system 20 W, sum 27", 10, 17, {}, {}, {}, 20, {}, {}, false, false},
        {"system 20 W, sum 27.5", 10, 17.5, {}, {}, {}, 20, {}, {}, true, false},
        {"system 0.9 W is no test", 10, 10, {}, {}, {}, 0.9, {}, {}, false, false},
        {"no system total, no test", 10, 10, {}, {}, {}, {}, {}, {}, false, false},
        {"negative component", -0.1, 5, {}, {}, {}, {}, {}, {}, true, false},
        {"NaN component", {}, kNaN, 5, {}, {}, {}, {}, {}, true, false},
        {"infinite component", {}, {}, {}, {}, kInf, {}, {}, {}, true, false},
        {"wall below input", {}, {}, {}, {}, {}, {}, 25, 20, false, true},
        {"wall above input and sum", 6, 6, {}, {}, {}, {}, 25, 30, false, false},
        {"wall below sum, input absent", 6, 6, {}, {}, {}, {}, {}, 10, false, true},
        {"wall below sum above input", 10, 10, {}, {}, {}, {}, 15, 18, false, true},
        {"negative wall, nothing else", {}, {}, {}, {}, {}, {}, {}, -1, false, true},
        {"wall zero, nothing else", {}, {}, {}, {}, {}, {}, {}, 0, false, false},
        {"NaN wall", {}, {}, {}, {}, {}, {}, 25, kNaN, false, true},
        {"infinite wall", {}, {}, {}, {}, {}, {}, {}, kInf, false, true},
        // The floor takes the components as received, even once they are rejected.
        {"rejected sum above wall", 31, 10, {}, {}, {}, {}, {}, 30, true, true},
        {"NaN sum leaves the input as floor", kNaN, {}, {}, {}, {}, {}, 25, 30, true, false},
    };
    double t = kNoon;
    for (const Case& row : cases) {
        // The time advances with each case, so ordering by timestamp later returns the rows in the
        // order of the table above.
        PowerSample sample = sampleAt(t += 30);
        sample.ecpuW = row.ecpu;
        sample.pcpuW = row.pcpu;
        sample.gpuW = row.gpu;
        sample.aneW = row.ane;
        sample.dramW = row.dram;
        sample.systemTotalW = row.systemTotal;
        sample.powerInW = row.powerIn;
        sample.wallPowerW = row.wall;
        // Three different grades go in, so a grade written to the wrong column shows up in the
        // comparison.
        sample.componentQuality = HistoricalValueQuality::measured;
        sample.wallEstimateQuality = HistoricalValueQuality::legacy;
        sample.systemPowerQuality = HistoricalValueQuality::inferred;
        sample.systemLoadW = 7;
        store_->samples().insertPowerSample(sample);
    }
    flush();

    const auto rows = file_->rows(
        "SELECT ecpu_w, pcpu_w, gpu_w, ane_w, dram_w, component_quality, "
        "component_rejection_reason, wall_estimate_quality, system_power_quality, system_load_w "
        "FROM power_samples ORDER BY timestamp");
    // Has to stop the test on a mismatch, because the loop uses the row index to look up the
    // matching case.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE(row.name);
        const auto& stored = rows[i];
        if (row.componentsRejected) {
            // The first five selected columns are the component figures. One bad figure clears
            // them all: with ecpu 31 and pcpu 5, the plausible 5 is dropped too.
            for (int column = 0; column < 5; ++column) EXPECT_EQ(stored[column], "NULL");
            EXPECT_EQ(stored[5], "rejected");
            EXPECT_EQ(stored[6], "component aggregate failed storage validation");
        } else {
            EXPECT_EQ(stored[5], "measured");
            EXPECT_EQ(stored[6], "NULL");
        }
        // The wall verdict is independent of the component verdict. With components 31 and 10 and
        // a wall of 30, both are rejected, since the wall is measured against the received sum of
        // 41.
        EXPECT_EQ(stored[7], row.wallRejected ? "rejected" : "legacy");
        // Everything else is stored as received.
        EXPECT_EQ(stored[8], "inferred");
        EXPECT_EQ(stored[9], "7.0");
    }
}

// A reason that arrives with an accepted sample is passed through, not cleared. The text mixes an
// apostrophe with double quotes, so it would not survive being pasted unescaped into an SQL
// statement.
TEST_F(HistoryRecordingTest, AcceptedSampleKeepsTheReasonItCameWith) {
    PowerSample sample = sampleAt(kNoon);
    sample.ecpuW = 2;
    sample.componentQuality = HistoricalValueQuality::estimated;
    sample.componentRejectionReason = "upstream: it's \"odd\"";
    store_->samples().insertPowerSample(sample);
    flush();
    EXPECT_EQ(file_->rows("SELECT ecpu_w, component_quality, component_rejection_reason "
                          "FROM power_samples"),
              (std::vector<std::vector<std::string>>{{"2.0", "estimated", "upstream: it's \"odd\""}}));
}

// The two samples last 30 s and 90 s, so the mean is (30 * 30 + 40 * 90) / 120 = 37.5. A plain
// average of the two temperatures would give 35.
TEST_F(HistoryRecordingTest, DailyTemperatureMeanIsWeightedByObservedSeconds) {
    PowerSample first = sampleAt(kNoon);
    first.temperatureC = 30;
    first.observedDurationS = 30;
    PowerSample second = sampleAt(kNoon + 90);
    second.temperatureC = 40;
    second.observedDurationS = 90;
    store_->samples().insertPowerSample(first);
    store_->samples().insertPowerSample(second);
    flush();

    const auto day = dayRow("2024-03-10");
    ASSERT_FALSE(day.empty());
    // day_start is local midnight (UTC+1); capacity columns stay at their defaults.
    EXPECT_EQ(day, (std::vector<std::string>{"1710025200.0", "NULL", "NULL", "NULL", "NULL", "0",
                                             "37.5", "40.0", "120.0", "2", "measured"}));
}

// A sample needs a temperature above zero and a positive duration to count towards its day.
// Without them the sample itself is still stored, but no day row is created, not even an empty
// one.
TEST_F(HistoryRecordingTest, SamplesWithoutUsableTemperatureOrDurationLeaveTheDayAlone) {
    struct Case {
        const char* name;
        Opt temperature;
        Opt observed;
    };
    const Case cases[] = {
        {"no temperature", {}, 30},   {"0 degrees", 0, 30},        {"below 0", -5, 30},
        {"NaN temperature", kNaN, 30}, {"no duration", 35, {}},     {"zero duration", 35, 0},
        {"negative duration", 35, -30},
    };
    double t = kNoon;
    for (const Case& row : cases) {
        PowerSample sample = sampleAt(t += 30);
        sample.temperatureC = row.temperature;
        sample.observedDurationS = row.observed;
        store_->samples().insertPowerSample(sample);
    }
    flush();
    EXPECT_EQ(count("power_samples"), static_cast<std::int64_t>(std::size(cases)));
    EXPECT_EQ(count("daily_battery_metrics"), 0);
}

// In UTC both instants fall on 10 March, at 22:30 and 23:30, so grouping by UTC day would yield
// one row instead of two. The expected starts lie 86400 s apart.
TEST_F(HistoryRecordingTest, DaysFollowTheLocalCalendar) {
    // 23:30 and 00:30 local time, one hour apart across midnight.
    PowerSample late = sampleAt(1710109800);
    PowerSample early = sampleAt(1710113400);
    for (PowerSample* sample : {&late, &early}) {
        sample->temperatureC = 30;
        sample->observedDurationS = 30;
        store_->samples().insertPowerSample(*sample);
    }
    flush();
    EXPECT_EQ(file_->rows("SELECT day_key, day_start FROM daily_battery_metrics ORDER BY day_key"),
              (std::vector<std::vector<std::string>>{{"2024-03-10", "1710025200.0"},
                                                     {"2024-03-11", "1710111600.0"}}));
}

// After a change of time zone the same calendar day can start at another instant: the day
// keeps the earliest start, whichever zone came first.
TEST_F(HistoryRecordingTest, ADayKeepsItsEarliestStartAcrossTimeZones) {
    struct Case {
        const char* name;
        const char* firstZone;
        const char* secondZone;
    };
    // These are POSIX zone strings, where the sign is reversed: CET-1 is one hour ahead of UTC.
    // The 10th therefore starts at 1710025200 in CET and at 1710028800 in UTC.
    const Case cases[] = {{"later zone first", "UTC0", "CET-1"}, {"earlier zone first", "CET-1", "UTC0"}};
    double t = kNoon;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears the day left by the previous case, so that its early start cannot decide this one
        // and the sample count begins again from zero.
        ASSERT_EQ(file_->exec("DELETE FROM daily_battery_metrics"), SQLITE_OK);
        // The flush belongs inside this loop: the queued write has to finish while the zone object
        // is still in scope, or the day could be worked out in another zone.
        for (const char* zone : {row.firstZone, row.secondZone}) {
            test::ScopedTimeZone local(zone);
            PowerSample sample = sampleAt(t += 60);
            sample.temperatureC = 30;
            sample.observedDurationS = 30;
            store_->samples().insertPowerSample(sample);
            flush();
        }
        // 2024-03-10 begins at 00:00 CET, an hour before 00:00 UTC.
        EXPECT_EQ(file_->rows("SELECT day_key, day_start, temperature_sample_count FROM daily_battery_metrics"),
                  (std::vector<std::vector<std::string>>{{"2024-03-10", "1710025200.0", "2"}}));
    }
}

// Temperature and capacity share one day row but keep separate counts, so a sample of one kind
// must not disturb the mean of the other.
TEST_F(HistoryRecordingTest, CapacityRowsFoldIntoARunningMeanOfTheDay) {
    // The day row begins with a temperature; its first capacity entry then stands alone.
    PowerSample sample = sampleAt(kNoon);
    sample.temperatureC = 31;
    sample.observedDurationS = 30;
    store_->samples().insertPowerSample(sample);
    // The values are time, nominal capacity, design capacity, cycle count, health and maximum
    // temperature. The 33 degrees go to the capacity log alone; the day's maximum stays at the 31
    // of the power sample.
    store_->dailyMetrics().insertCapacityLog({at(kNoon + 60), 4000, 5000, 100, 80, 33});
    flush();
    EXPECT_EQ(dayRow("2024-03-10"),
              (std::vector<std::string>{"1710025200.0", "4000.0", "5000.0", "100", "80.0", "1",
                                        "31.0", "31.0", "30.0", "1", "measured"}));

    // The cycle counts arrive as 100, 99 and 101, so the middle entry is lower than the one before
    // it.
    store_->dailyMetrics().insertCapacityLog({at(kNoon + 120), 4100, 5000, 99, 82, 34});
    store_->dailyMetrics().insertCapacityLog({at(kNoon + 180), 4300, 5300, 101, 81, 35});
    flush();
    const auto day = dayRow("2024-03-10");
    ASSERT_EQ(day.size(), 11u);
    // The three entries average 12400 / 3, about 4133.33. Averaging the stored mean with each
    // newcomer would give 4175 instead, so the fold has to weight the old mean by its count. The
    // text is parsed because this value has no short exact decimal form.
    EXPECT_DOUBLE_EQ(std::stod(day[1]), (4000.0 + 4100 + 4300) / 3);
    EXPECT_DOUBLE_EQ(std::stod(day[2]), (5000.0 + 5000 + 5300) / 3);
    EXPECT_EQ(day[3], "101");  // the largest cycle count
    EXPECT_DOUBLE_EQ(std::stod(day[4]), 81.0);
    EXPECT_EQ(day[5], "3");
    EXPECT_EQ(day[6], "31.0");  // temperatures untouched
    EXPECT_EQ(count("capacity_log"), 3);
    // The log keeps the entry as it was given, with capacities as whole numbers ("4000"), whereas
    // the day row holds means and reports "4000.0".
    EXPECT_EQ(file_->rows("SELECT timestamp, nominal_capacity_mah, design_capacity_mah, "
                          "cycle_count, health_pct, max_temperature_c FROM capacity_log "
                          "ORDER BY id LIMIT 1"),
              (std::vector<std::vector<std::string>>{
                  {"1710068460.0", "4000", "5000", "100", "80.0", "33.0"}}));
}

// A battery level above 100 and a design capacity of 0 each break a CHECK constraint of their
// table, which SQLite reports as result code 19. The sample carries a usable temperature and
// duration, so the missing day row can only come from the refusal.
TEST_F(HistoryRecordingTest, RefusedRowsAreLoggedAndSkipTheirDayUpdate) {
    LogCapture capture;
    PowerSample overfull = sampleAt(kNoon);
    overfull.batteryPct = 100.5;
    overfull.temperatureC = 30;
    overfull.observedDurationS = 30;
    store_->samples().insertPowerSample(overfull);
    store_->dailyMetrics().insertCapacityLog({at(kNoon), 4000, 0, 100, 0, 30});  // design capacity 0
    flush();

    EXPECT_EQ(count("power_samples"), 0);
    EXPECT_EQ(count("capacity_log"), 0);
    EXPECT_EQ(count("daily_battery_metrics"), 0);
    EXPECT_EQ(capture.count(LogLevel::error, "insertPowerSample step failed: rc=19"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "insertCapacityLog step failed: rc=19"), 1u);
}

// The sample and its day have to share one transaction. The trigger makes the second write fail
// after the first has succeeded, so a sample left in the table would mean the two had been
// committed separately.
TEST_F(HistoryRecordingTest, SampleAndItsDayAreStoredTogetherOrNotAtAll) {
    ASSERT_EQ(file_->exec("CREATE TRIGGER refuse_day BEFORE INSERT ON daily_battery_metrics "
                          "BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
    PowerSample warm = sampleAt(kNoon);
    warm.temperatureC = 30;
    warm.observedDurationS = 30;
    LogCapture capture;
    store_->samples().insertPowerSample(warm);
    flush();
    EXPECT_EQ(count("power_samples"), 0) << "the day could not count it";
    EXPECT_EQ(capture.count(LogLevel::error, "upsertDailyTemperature step failed: rc=19"), 1u);

    // Storing the same sample again shows that the failure left nothing behind that blocks later
    // writes, such as a transaction still open.
    ASSERT_EQ(file_->exec("DROP TRIGGER refuse_day"), SQLITE_OK);
    store_->samples().insertPowerSample(warm);
    flush();
    EXPECT_EQ(count("power_samples"), 1);
    EXPECT_EQ(count("daily_battery_metrics"), 1);
}

// Builds a valid ten-minute session whose collected 590 s and missing 10 s add up to its length of
// 600 s. Tests override single fields, so a refusal or a clamp can be traced to the field they
// changed.
SessionRecord sessionWith(const UUID& id, double start) {
    SessionRecord record;
    record.id = id;
    record.startTime = at(start);
    record.endTime = at(start + 600);
    record.startPct = 80;
    record.endPct = 70;
    record.isCharging = false;
    record.avgWattage = 12.5;
    record.totalWh = 2.1;
    record.mode = PowerSessionMode::forceDischarge;
    record.collectedDuration = 590;
    record.missingDuration = 10;
    record.quality = HistoricalValueQuality::measured;
    record.confidence = 0.98;
    return record;
}

// Out-of-range figures are corrected rather than refused: negative or NaN durations become 0, and
// confidence is held between 0 and 1, with NaN going to 0. A row is stored for every case.
TEST_F(HistoryRecordingTest, SessionsStoreTheirTextsAndClampTheirDurations) {
    struct Case {
        const char* name;
        double collected, missing, confidence;
        const char* storedCollected;
        const char* storedMissing;
        const char* storedConfidence;
    };
    const Case cases[] = {
        {"as given", 590, 10, 0.98, "590.0", "10.0", "0.98"},
        {"negative missing", 590, -5, 0.5, "590.0", "0.0", "0.5"},
        {"NaN collected", kNaN, 10, 0.5, "0.0", "10.0", "0.5"},
        {"confidence above 1", 1, 1, 1.3, "1.0", "1.0", "1.0"},
        {"confidence below 0", 1, 1, -0.2, "1.0", "1.0", "0.0"},
        {"NaN confidence", 1, 1, kNaN, "1.0", "1.0", "0.0"},
    };
    // Written in lower case on purpose: the stored text is expected in upper case.
    const auto id = *UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    double start = kNoon;
    for (const Case& row : cases) {
        SessionRecord record = sessionWith(UUID::random(), start += 1000);
        // The loop variable is a reference into the array, so comparing addresses picks out the
        // first case. The others keep random ids, because an id may be stored once only.
        if (&row == &cases[0]) record.id = id;
        record.collectedDuration = row.collected;
        record.missingDuration = row.missing;
        record.confidence = row.confidence;
        store_->sessions().insertSession(record);
    }
    flush();

    const auto rows = file_->rows(
        "SELECT collected_duration_s, missing_duration_s, confidence FROM sessions "
        "ORDER BY start_time");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[i], (std::vector<std::string>{cases[i].storedCollected,
                                                     cases[i].storedMissing,
                                                     cases[i].storedConfidence}));
    }
    // The start is advanced by 1000 before its first use, so the earliest session begins at
    // 1710069400 and ends 600 s later.
    EXPECT_EQ(file_->rows("SELECT id, start_time, end_time, start_pct, end_pct, is_charging, "
                          "avg_wattage, total_wh, mode, quality FROM sessions "
                          "ORDER BY start_time LIMIT 1"),
              (std::vector<std::vector<std::string>>{
                  {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "1710069400.0", "1710070000.0", "80.0",
                   "70.0", "0", "12.5", "2.1", "force_discharge", "measured"}}));
}

// The second session differs in start and total, so the surviving row shows which one was kept. An
// insert that replaced the old row would leave 9 here.
TEST_F(HistoryRecordingTest, ADuplicateSessionIdKeepsTheFirstRow) {
    const UUID id = UUID::random();
    SessionRecord first = sessionWith(id, kNoon);
    SessionRecord second = sessionWith(id, kNoon + 5000);
    second.totalWh = 9;
    LogCapture capture;
    store_->sessions().insertSession(first);
    store_->sessions().insertSession(second);
    flush();

    EXPECT_EQ(file_->rows("SELECT start_time, total_wh FROM sessions"),
              (std::vector<std::vector<std::string>>{{"1710068400.0", "2.1"}}));
    // The shorter text also counts failures with any other result code, so together the two checks
    // say that there was one failure and that it was a constraint.
    EXPECT_EQ(capture.count(LogLevel::error, "insertSession step"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "insertSession step failed: rc=19"), 1u);
}

// Writes queued just before the store goes away still land; nothing runs against freed state.
TEST_F(HistoryRecordingTest, WritesQueuedBeforeDestructionAreStored) {
    for (int i = 0; i < 200; ++i) store_->samples().insertPowerSample(sampleAt(kNoon + 30.0 * i));
    store_->sessions().insertSession(sessionWith(UUID::random(), kNoon));
    // There is deliberately no flush before this: the destructor itself has to work off the queue.
    store_.reset();
    EXPECT_EQ(count("power_samples"), 200);
    EXPECT_EQ(count("sessions"), 1);
}

// Another program holds the file when the store opens: the store neither waits for it nor gives
// up on it. Writes meanwhile fail, and ten in a row say once that nothing is recorded; the first
// write after the lock is gone sets the file up, prepares its statements and stores, a sample
// together with its day.
TEST(HistoryRecordingBehindALockTest, ALockHeldAtOpeningOnlyDelaysRecording) {
    test::ScopedTimeZone zone("CET-1");
    test::StoreHome home;
    // Creates the database file and closes it again, so that there is a file to lock and no store
    // of this process is using it.
    home.open().reset();
    test::HeldDatabaseLock lock(home.databaseFile());
    ASSERT_TRUE(lock.held());
    LogCapture capture;
    PelmoxDatabase::Options options;
    options.busyTimeoutMilliseconds = 20;  // what a statement waits, should one wait at all
    auto store = home.open(options);
    EXPECT_EQ(capture.count(LogLevel::notice, "history file is locked by another process"), 1u);

    std::vector<SessionStore::WriteResult> results;
    // The callback writes into a local vector by reference. The vector is declared after the
    // store, so the sync calls below have to complete the writes before it is read or goes out of
    // scope.
    const auto record = [&results](SessionStore::WriteResult result) { results.push_back(result); };
    const SessionRecord session = sessionWith(UUID::random(), kNoon);
    store->sessions().insertSession(session, record);
    // Together with the session this makes twelve failed writes. The tenth failure comes with the
    // ninth sample, and the two samples after it show that the message is not repeated.
    for (int i = 0; i < 11; ++i) store->samples().insertPowerSample(sampleAt(kNoon + 30.0 * i));
    store->sync([] {});
    EXPECT_EQ(results, std::vector{SessionStore::WriteResult::failed});
    EXPECT_EQ(capture.count(LogLevel::error, "history store unwritable: the last 10 writes failed (the file is "
                                             "locked by another process)"),
              1u);
    EXPECT_EQ(capture.count(LogLevel::error, "history store unwritable"), 1u) << "said once";

    lock.release();
    PowerSample sample = sampleAt(kNoon + 600);
    sample.temperatureC = 31;
    sample.observedDurationS = 30;
    store->samples().insertPowerSample(sample);
    // The same session is sent twice more. Its earlier attempt failed without leaving a row, so
    // the first of these is stored and the second meets its own id.
    store->sessions().insertSession(session, record);
    store->sessions().insertSession(session, record);
    store->sync([] {});
    EXPECT_EQ(capture.count(LogLevel::notice, "history file free again"), 1u);
    EXPECT_EQ(capture.count(LogLevel::notice, "history store writable again after 12 failed writes"), 1u);
    EXPECT_EQ(results, (std::vector{SessionStore::WriteResult::failed, SessionStore::WriteResult::stored,
                                    SessionStore::WriteResult::refused}))
        << "the second copy of the session breaks the unique id";
    test::SqliteFile file(home.databaseFile());
    // Just the sample sent after the release is present, at noon plus 600 s. Writes that failed
    // during the lock are lost, not kept for a retry.
    EXPECT_EQ(file.rows("SELECT timestamp FROM power_samples"), (std::vector<std::vector<std::string>>{{"1710069000.0"}}));
    EXPECT_EQ(file.integer("SELECT temperature_sample_count FROM daily_battery_metrics"), 1) << "with its day";
    EXPECT_EQ(file.integer("SELECT COUNT(*) FROM sessions"), 1);
}

// With an empty data directory the store still opens as an object, and its four write paths must
// accept calls without a database behind them.
TEST(HistoryRecordingWithoutConnectionTest, WritesAreDroppedSilently) {
    test::StoreHome home;
    home.paths.dataHome.clear();
    auto store = home.open();
    // Starts after the store is open, so messages from the opening itself do not count against the
    // silence expected of the writes.
    LogCapture capture;
    store->samples().insertPowerSample(sampleAt(kNoon));
    store->dailyMetrics().insertCapacityLog({at(kNoon), 4000, 5000, 1, 80, 30});
    store->sessions().insertSession(sessionWith(UUID::random(), kNoon));
    store->coverage().insertCollectionInterval(at(kNoon), at(kNoon + 60), CollectionIntervalStatus::sleep);
    store->sync([] {});
    EXPECT_TRUE(capture.entries().empty());
}

}  // namespace
}  // namespace pelmox
