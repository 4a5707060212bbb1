/*
 * Runs the history store over database files left by earlier schema versions and checks what a
 * start makes of them. A typical test seeds a file, opens the store, which does its schema work
 * during the open, and then reads the result through a second SQLite connection and the captured
 * log. The first tests pin down the rows each starting version ends with; the later ones cover
 * starts that must leave the file as it was: injected failures, a newer schema, a lock, a version
 * number that contradicts the tables, and a negative version. Seeding has to come before the open,
 * and a log capture has to exist before the start whose messages it counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/HistorySchemaExpectations.h"
#include "Support/HistoryTestSupport.h"

namespace pelmox {
namespace {

using test::SqliteFile;
using test::StoreHome;
using Rows = std::vector<std::vector<std::string>>;

// Seeds `fixture`, runs one store over it and closes the store again.
void migrate(StoreHome& home, const std::string& fixture) {
    home.seed(fixture);
    // The returned store is dropped at once, so the migration has finished and its connection is
    // closed before a test looks at the file.
    home.open().reset();
}

// Each fixture is an entry point into the chain of steps, so the loop shows that the end state
// does not depend on where a file started. The row contents are left to the tests below, one per
// starting version.
TEST(HistoryMigrationTest, EveryOldVersionEndsAtTheCurrentSchemaAndASecondStartChangesNothing) {
    for (const char* fixture : {"v0.sql", "v1.sql", "v5.sql", "v6.sql", "v7.sql"}) {
        SCOPED_TRACE(fixture);
        // A fresh home per round keeps one fixture's tables and corruption count out of the next.
        StoreHome home;
        LogCapture capture;
        migrate(home, fixture);
        EXPECT_EQ(capture.count(LogLevel::error), 0u);
        EXPECT_EQ(home.corruptionPosts, 0);

        SqliteFile file(home.databaseFile());
        EXPECT_EQ(file.integer("PRAGMA user_version"), 8);
        test::expectCurrentSchema(file);
        EXPECT_EQ(file.rows("SELECT name FROM sqlite_temp_master"), Rows{});

        // The dump taken after the first start is the reference for the second. The capture is
        // cleared in between because the first start did log a migration, which would otherwise
        // spoil the count of zero below.
        const std::string afterFirst = file.dump();
        capture.clear();
        home.open().reset();
        EXPECT_EQ(file.dump(), afterFirst);
        EXPECT_EQ(capture.count(LogLevel::info, "migrating schema"), 0u);
    }
}

// The version 0 file holds rows that the current schema's checks would refuse. They are dropped
// during the migration, while the valid neighbours keep their ids, so gaps in the ids show what
// was removed.
TEST(HistoryMigrationTest, Version0DropsRowsOutsideTheChecksAndResetsLifetimeEnergy) {
    StoreHome home;
    LogCapture capture;
    migrate(home, "v0.sql");
    // One message names the whole distance from v0 to v8. The steps between do not each announce a
    // migration of their own.
    EXPECT_EQ(capture.count(LogLevel::info, "migrating schema from v0 to v8"), 1u);
    SqliteFile file(home.databaseFile());

    // Cells come back as text: integers bare, reals with a decimal point and NULL as the word
    // NULL. The expected rows therefore check the storage type as well as the value.
    EXPECT_EQ(file.rows("SELECT id FROM power_samples ORDER BY id"), (Rows{{"1"}, {"4"}, {"6"}, {"7"}}));
    EXPECT_EQ(file.rows("SELECT id FROM capacity_log ORDER BY id"), (Rows{{"1"}, {"6"}}));
    EXPECT_EQ(file.rows("SELECT id FROM sessions ORDER BY id"), (Rows{{"A"}}));
    EXPECT_EQ(file.rows("SELECT * FROM lifetime_energy_state"), (Rows{{"1", "0.0", "0.0", "0.0"}}));

    // Legacy energy rows each stood for one 60 s flush.
    EXPECT_EQ(file.rows("SELECT process_name, observed_duration_s, missing_duration_s, coverage_ratio,"
                        " quality, source FROM process_energy ORDER BY id"),
              (Rows{{"Safari", "60.0", "0.0", "NULL", "legacy", "legacy_60s_flush_estimate"},
                    {"idle", "0.0", "0.0", "NULL", "legacy", "legacy_60s_flush_estimate"}}));
    // An average of 1.2 W held for 60 s is 72 Ws, and 72 / 3600 is 0.02 Wh, the same as 1.2 / 60.
    EXPECT_DOUBLE_EQ(*file.real("SELECT energy_wh FROM process_energy WHERE id = 1"), 1.2 / 60.0);
    EXPECT_EQ(file.real("SELECT energy_wh FROM process_energy WHERE id = 2"), 0.0);
    EXPECT_EQ(file.rows("SELECT observed_duration_s, energy_wh FROM ai_agent_energy"),
              (Rows{{"60.0", "0.0"}}));  // a negative average consumed nothing

    // Session A spans samples 4 and 6 (sample 1 is its start): 60 s and 30 s of steps.
    EXPECT_EQ(file.rows("SELECT collected_duration_s, missing_duration_s, mode, quality, confidence"
                        " FROM sessions"),
              (Rows{{"90.0", "0.0", "battery", "inferred", "1.0"}}));
    // Energy is summed by the trapezoid rule: half the sum of two neighbouring readings times the
    // seconds between them. Here 22 * 0.5 * 60 is 660 Ws and 24 * 0.5 * 30 is 360 Ws, so 1020 Ws /
    // 3600 gives about 0.283 Wh.
    EXPECT_DOUBLE_EQ(*file.real("SELECT total_wh FROM sessions"), (22 * 0.5 * 60 + 24 * 0.5 * 30) / 3600.0);
}

// Session totals are worked out again from the power samples, whatever the old rows claimed. A
// session with nothing to sum still keeps its row, with zeros and the quality "unavailable".
TEST(HistoryMigrationTest, Version1RecomputesSessionsIncludingThoseWithoutStartOrEnd) {
    StoreHome home;
    LogCapture capture;
    migrate(home, "v1.sql");
    EXPECT_EQ(capture.count(LogLevel::info, "migrating schema from v1 to v8"), 1u);
    SqliteFile file(home.databaseFile());

    // All five samples survive, and their temperature stays NULL rather than 0, which would read
    // as a real measurement.
    EXPECT_EQ(file.rows("SELECT id, temperature_c FROM power_samples ORDER BY id"),
              (Rows{{"1", "NULL"}, {"2", "NULL"}, {"3", "NULL"}, {"4", "NULL"}, {"5", "NULL"}}));

    // S1: steps of 20 s (after its start), 30 s and 30 s; the 440 s gap counts nothing.
    const double wh = (30 * 0.5 * 20 + 40 * 0.5 * 30 + 20 * 0.5 * 30) / 3600.0;
    // The three steps give 300 + 600 + 300 = 1200 Ws, or a third of a watt-hour.
    EXPECT_DOUBLE_EQ(*file.real("SELECT total_wh FROM sessions WHERE id = 'S1'"), wh);
    // The average divides by the 80 s that were covered, not by the session's full length: 1200 Ws
    // / 80 s is 15 W. Dividing by 520 s would let the gap pull the figure down to about 2.3 W.
    EXPECT_DOUBLE_EQ(*file.real("SELECT avg_wattage FROM sessions WHERE id = 'S1'"), wh * 3600 / 80);
    // Confidence is the covered share of the session: 80 s out of 80 + 440 = 520 s, about 0.15.
    EXPECT_DOUBLE_EQ(*file.real("SELECT confidence FROM sessions WHERE id = 'S1'"), 80.0 / 520.0);
    // S3 has a known length of 100 s and no covered step, so all of it counts as missing. S2 and
    // S4 show 0 for both durations, because without both ends there is no length to split.
    EXPECT_EQ(file.rows("SELECT id, collected_duration_s, missing_duration_s, mode, quality"
                        " FROM sessions ORDER BY id"),
              (Rows{{"S1", "80.0", "440.0", "battery", "inferred"},
                    {"S2", "0.0", "0.0", "charging", "unavailable"},
                    {"S3", "0.0", "100.0", "charging", "unavailable"},
                    {"S4", "0.0", "0.0", "battery", "unavailable"}}));
    // For S2 and S4 the covered share would be 0 / 0, and the average would divide by zero too.
    // Both must come out as 0.0, not as NULL.
    EXPECT_EQ(file.rows("SELECT id, total_wh, avg_wattage, confidence FROM sessions"
                        " WHERE id <> 'S1' ORDER BY id"),
              (Rows{{"S2", "0.0", "0.0", "0.0"}, {"S3", "0.0", "0.0", "0.0"}, {"S4", "0.0", "0.0", "0.0"}}));
}

// A component reading that repeats unchanged over three or more rows is taken as one stale value,
// so only its first row keeps the numbers. Row 3 has no reading and does not break the run 1, 2,
// 4. Row 10 equals row 1 but stands after other readings, so it stays. Rows 7 to 9 hold a single
// value and four NULLs, which means the comparison has to treat NULL as equal to NULL.
TEST(HistoryMigrationTest, Version5HealsRepeatedComponentReadings) {
    StoreHome home;
    migrate(home, "v5.sql");
    SqliteFile file(home.databaseFile());

    // Rows with a component reading, in time order: 1 A, 2 A, 4 A | 5 B, 6 B | 7 N, 8 N, 9 N | 10 A.
    // Runs of three keep only their first row; the run of two stays.
    EXPECT_EQ(file.rows("SELECT id, ecpu_w, pcpu_w, gpu_w, ane_w, dram_w, component_quality"
                        " FROM power_samples ORDER BY id"),
              (Rows{{"1", "1.0", "2.0", "0.5", "0.0", "0.3", "legacy"},
                    {"2", "NULL", "NULL", "NULL", "NULL", "NULL", "unavailable"},
                    {"3", "NULL", "NULL", "NULL", "NULL", "NULL", "unavailable"},
                    {"4", "NULL", "NULL", "NULL", "NULL", "NULL", "unavailable"},
                    {"5", "1.5", "2.5", "0.5", "0.0", "0.3", "legacy"},
                    {"6", "1.5", "2.5", "0.5", "0.0", "0.3", "legacy"},
                    {"7", "1.0", "NULL", "NULL", "NULL", "NULL", "legacy"},
                    {"8", "NULL", "NULL", "NULL", "NULL", "NULL", "unavailable"},
                    {"9", "NULL", "NULL", "NULL", "NULL", "NULL", "unavailable"},
                    {"10", "1.0", "2.0", "0.5", "0.0", "0.3", "legacy"}}));
    // Version 4 lies behind this file: its lifetime total and epoch stay.
    EXPECT_EQ(file.rows("SELECT * FROM lifetime_energy_state"),
              (Rows{{"1", "1700049000.0", "12.5", "4321.0"}}));
    // The battery's identity has to come through as a single epoch; a second row here would split
    // its history at the migration.
    EXPECT_EQ(file.rows("SELECT serial, source FROM battery_epoch"), (Rows{{"SERIAL-1", "initial"}}));
}

// Three independent grades are given to each sample, for its components, its system power and its
// wall estimate. Daily metrics and session totals are then derived from the old rows, marked
// "legacy" and "inferred" so that they can be told from measured data.
TEST(HistoryMigrationTest, Version6GradesSamplesAndDerivesDailyMetricsAndSessions) {
    StoreHome home;
    migrate(home, "v6.sql");
    SqliteFile file(home.databaseFile());

    const char* const reason = "legacy component aggregate exceeded physical rail bounds";
    // The last column is 1 only when all five component values are NULL. Rows 1 to 3 carry a
    // rejection reason and have lost their values as a group, while rows 7 and 9 have none and no
    // reason. Row 4 shows that the grades are separate: its wall estimate is rejected and its
    // components are kept.
    EXPECT_EQ(file.rows("SELECT id, component_quality, IFNULL(component_rejection_reason, '-'),"
                        " system_power_quality, wall_estimate_quality,"
                        " ecpu_w IS NULL AND pcpu_w IS NULL AND gpu_w IS NULL AND ane_w IS NULL"
                        " AND dram_w IS NULL FROM power_samples ORDER BY id"),
              (Rows{{"1", "rejected", reason, "inferred", "legacy", "1"},
                    {"2", "rejected", reason, "inferred", "unavailable", "1"},
                    {"3", "rejected", reason, "unavailable", "unavailable", "1"},
                    {"4", "legacy", "-", "inferred", "rejected", "0"},
                    {"5", "legacy", "-", "inferred", "legacy", "0"},
                    {"6", "legacy", "-", "inferred", "rejected", "0"},
                    {"7", "unavailable", "-", "unavailable", "unavailable", "1"},
                    {"8", "legacy", "-", "inferred", "unavailable", "0"},
                    {"9", "unavailable", "-", "inferred", "unavailable", "1"}}));

    // A day gets a row as soon as it has either capacity or temperature data, and the other half
    // stays NULL with a sample count of 0. The first day averages two capacity samples to 4450 of
    // 5000 mAh, which is 89 %; the third has one, 4000 of 5000, which is 80 %.
    EXPECT_EQ(file.rows("SELECT * FROM daily_battery_metrics ORDER BY day_key"),
              (Rows{{"2023-11-15", "1700049610.0", "4450.0", "5000.0", "101", "89.0", "2", "35.0", "40.0",
                     "60.0", "2", "legacy"},
                    {"2023-11-16", "1700136000.0", "NULL", "NULL", "NULL", "NULL", "0", "35.0", "35.0",
                     "30.0", "1", "legacy"},
                    {"2023-11-17", "1700222400.0", "4000.0", "5000.0", "150", "80.0", "1", "NULL", "NULL",
                     "0.0", "0", "legacy"}}));

    EXPECT_EQ(file.rows("SELECT agent_id, observed_duration_s, source FROM ai_agent_energy ORDER BY id"),
              (Rows{{"claude", "60.0", "legacy_60s_flush_estimate"},
                    {"codex", "60.0", "legacy_60s_flush_estimate"}}));
    // The total is 0.1 Wh, or 360 Ws. Spread over the 60 s credited to the row, that is a mean of
    // 6 W.
    EXPECT_DOUBLE_EQ(*file.real("SELECT energy_wh FROM ai_agent_energy WHERE agent_id = 'codex'"), 0.1);

    // "charge" starts 10 s before the first sample, which has no predecessor; then two 30 s
    // steps, one into a discharging reading (magnitudes count).
    EXPECT_DOUBLE_EQ(*file.real("SELECT total_wh FROM sessions WHERE id = 'charge'"),
                     (30 * 0.5 * 30 + 35 * 0.5 * 30) / 3600.0);
    // The two steps are 15 W * 30 s = 450 Ws and 17.5 W * 30 s = 525 Ws. Together 975 Ws over 60
    // covered seconds give 16.25 W.
    EXPECT_DOUBLE_EQ(*file.real("SELECT avg_wattage FROM sessions WHERE id = 'charge'"), 16.25);
    // The 10 s before the first sample belong to the session but to no step, so they count as
    // missing: 60 / (60 + 10) is about 0.86.
    EXPECT_DOUBLE_EQ(*file.real("SELECT confidence FROM sessions WHERE id = 'charge'"), 60.0 / 70.0);
    EXPECT_EQ(file.rows("SELECT id, collected_duration_s, missing_duration_s, mode, quality"
                        " FROM sessions ORDER BY id"),
              (Rows{{"charge", "60.0", "10.0", "charging", "inferred"},
                    {"empty", "0.0", "100.0", "battery", "unavailable"}}));
}

// Two repairs run on a version 7 file: CPU and DRAM readings that stood still for at least 300 s
// under a visible load are cleared, and implausible capacities are removed. Each group of rows
// below sits just inside or just outside one condition of the first repair.
TEST(HistoryMigrationTest, Version7ClearsStalledCountersAndImplausibleCapacities) {
    StoreHome home;
    migrate(home, "v7.sql");
    SqliteFile file(home.databaseFile());

    // Per run of ten frozen rows: how many lost CPU and DRAM, and how many kept GPU and ANE.
    EXPECT_EQ(file.rows("SELECT id / 100, SUM(ecpu_w IS NULL AND pcpu_w IS NULL AND dram_w IS NULL"
                        " AND component_quality = 'unavailable'"
                        " AND component_rejection_reason = 'CPU and DRAM energy counters stalled'),"
                        " SUM(gpu_w = 0.2 AND ane_w = 0.1)"
                        " FROM power_samples WHERE id % 100 BETWEEN 1 AND 10 GROUP BY id / 100"),
              (Rows{{"1", "0", "10"},     // 299 s: too short
                    {"2", "10", "10"},    // 300 s, discharging
                    {"3", "0", "10"},     // split by a 301 s gap
                    {"4", "0", "10"},     // estimated, not legacy or measured
                    {"5", "0", "10"},     // under 1 W by every measure
                    {"6", "10", "10"}}));  // the system total shows the draw
    // These two rows lie outside the frozen runs of groups 1 and 2. Keeping their value shows that
    // clearing group 2 stops at the end of its run.
    EXPECT_EQ(file.rows("SELECT ecpu_w FROM power_samples WHERE id IN (150, 250) ORDER BY id"),
              (Rows{{"1.0"}, {"1.0"}}));

    EXPECT_EQ(file.rows("SELECT id FROM capacity_log ORDER BY id"), (Rows{{"2"}, {"4"}}));
    // The daily rows have to follow the cleaned log. The first day has no capacity sample left, so
    // its means are NULL and its quality "unavailable", yet its cycle count and temperatures
    // remain. The second day keeps two samples and stays "measured".
    EXPECT_EQ(file.rows("SELECT * FROM daily_battery_metrics ORDER BY day_key"),
              (Rows{{"2023-11-15", "1700049600.0", "NULL", "NULL", "5", "NULL", "0", "31.0", "33.0",
                     "90.0", "3", "unavailable"},
                    {"2023-11-16", "1700136000.0", "95.0", "101.0", "6", "94.0", "2", "32.0", "34.0",
                     "60.0", "2", "measured"}}));
}

// The tables that the version 0 fixture creates, whose schema and rows a failed migration must
// leave exactly as they were.
const std::vector<std::string> kVersion0Tables = {"power_samples", "capacity_log", "sessions",
                                                  "process_energy", "ai_agent_energy",
                                                  "lifetime_energy_state"};

// A fault is injected into each of the eight steps, into the write of user_version and into the
// COMMIT. The steps share one transaction, so a failure at any of these points has to undo all of
// them, and the next start has to find a plain version 0 file again.
TEST(HistoryMigrationTest, FailedMigrationKeepsVersionAndDataAndSucceedsAtTheNextStart) {
    using Stage = PelmoxDatabase::MigrationFault::Stage;
    struct Case {
        PelmoxDatabase::MigrationFault fault;
        const char* stageText;
    };
    // The step cases carry no stageText, since their general failure message already names the
    // step. The other two add the more specific message that is expected as well.
    std::vector<Case> cases;
    for (int step = 1; step <= 8; ++step) {
        cases.push_back({{Stage::step, step}, nullptr});
    }
    cases.push_back({{Stage::userVersion, 0}, "migration set user_version failed: rc=1"});
    cases.push_back({{Stage::commit, 0}, "migration COMMIT failed: rc=1"});

    for (const auto& row : cases) {
        // A failed user_version and a failed COMMIT are both reported as "commit", so only
        // stageText tells these two cases apart, also in the trace.
        const std::string stage =
            row.fault.stage == Stage::step ? "step " + std::to_string(row.fault.step) : "commit";
        SCOPED_TRACE(row.stageText ? row.stageText : stage);
        StoreHome home;
        home.seed("v0.sql");
        SqliteFile file(home.databaseFile());
        // The reference is taken before the store has touched the file.
        const std::string before = file.dump(kVersion0Tables);

        {
            LogCapture capture;
            // The store is kept in a variable so that it is still open during the lock check
            // below. Closing it would roll back a forgotten transaction and hide the mistake.
            auto store = home.open({row.fault, std::nullopt});
            EXPECT_EQ(capture.count(LogLevel::error, "migration from v0 to v8 failed at " + stage), 1u);
            if (row.stageText) {
                EXPECT_EQ(capture.count(LogLevel::error, row.stageText), 1u);
            }
            // No transaction was left open: another connection can take the write lock at once.
            sqlite3_busy_timeout(file.handle(), 0);
            // With a busy timeout of 0 a lock held by the store shows up as SQLITE_BUSY straight
            // away instead of being waited for. The next line restores a timeout for the later
            // statements.
            EXPECT_EQ(file.exec("BEGIN IMMEDIATE; ROLLBACK"), SQLITE_OK);
            sqlite3_busy_timeout(file.handle(), 2000);
        }
        EXPECT_EQ(file.dump(kVersion0Tables), before);

        LogCapture capture;
        home.open().reset();
        // Naming v0 once more proves that the failed attempt left the stored version alone; a file
        // marked v8 with old tables would not be migrated again.
        EXPECT_EQ(capture.count(LogLevel::info, "migrating schema from v0 to v8"), 1u);
        EXPECT_EQ(capture.count(LogLevel::error), 0u);
        EXPECT_EQ(file.integer("PRAGMA user_version"), 8);
        EXPECT_EQ(file.rows("SELECT id FROM power_samples ORDER BY id"), (Rows{{"1"}, {"4"}, {"6"}, {"7"}}));
    }
}

// A file from a later app version may have changed in ways this one cannot know, so it is opened
// and used as it is. Repairing it towards v8 could destroy what the newer version relies on.
TEST(HistoryMigrationTest, NewerFileIsUsedWithoutTouchingItsSchema) {
    StoreHome home;
    home.seed("v7.sql");
    SqliteFile file(home.databaseFile());
    // A column, a table and an index of the v8 schema are removed on purpose. If the start
    // recreated just one of them, the dumps would differ.
    ASSERT_EQ(file.exec("ALTER TABLE power_samples DROP COLUMN pd_brightness_w;"
                        "DROP TABLE collection_intervals; DROP INDEX idx_sessions_start_time;"
                        "PRAGMA user_version = 9"),
              SQLITE_OK);
    const std::string before = file.dump();

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        LogCapture capture;
        auto store = home.open();
        EXPECT_EQ(capture.count(LogLevel::fault,
                                "on-disk schema v9 is newer than app v8 — downgrade detected; "
                                "running with potential write skew"),
                  1u);
        // The writers whose columns are gone stay idle; nothing is damaged.
        EXPECT_EQ(capture.count(LogLevel::error, "prepare insertPowerSample failed: rc=1"), 1u);
        // Only an index of the sessions table is gone, not a column, so its insert still prepares.
        // The missing column affects the one writer that names it.
        EXPECT_EQ(capture.count(LogLevel::error, "prepare insertSession failed"), 0u);
        EXPECT_EQ(home.corruptionPosts, 0);
        // The store is closed before the comparison, so that anything written on closing would
        // show up too.
        store.reset();
        EXPECT_EQ(file.dump(), before);
    }
}

// A current file with data in every column that a migration would rebuild or reset.
void seedCurrentFile(StoreHome& home) {
    // Opening an empty home creates the current schema, including the single lifetime row that the
    // UPDATE below relies on.
    home.open().reset();
    SqliteFile file(home.databaseFile());
    ASSERT_EQ(file.exec("INSERT INTO power_samples (timestamp, wattage, battery_pct, temperature_c, "
                        "component_quality, system_total_w) VALUES (1700000000, -7.5, 80, 31, "
                        "'measured', 9), (1700000030, -7.0, 79.9, 31.5, 'measured', 8.5);"
                        "INSERT INTO sessions (id, start_time, end_time, mode, quality) VALUES "
                        "('S', 1700000000, 1700000600, 'battery', 'measured');"
                        "UPDATE lifetime_energy_state SET last_ts = 1700000030, "
                        "accumulated_wh = 4321"),
              SQLITE_OK);
}

// Releases an exclusive lock of another connection once the store has logged `fragment`.
class LockReleasingSink : public LogSink {
public:
    // The connection is held by reference, so it has to outlive the sink.
    LockReleasingSink(SqliteFile& holder, std::string fragment)
        : holder_(holder), fragment_(std::move(fragment)) {}
    // The lock is released inside the logging call itself, which places the release exactly after
    // the store has given up and before its open goes on. The flag limits this to one COMMIT; a
    // second would fail for want of an open transaction.
    void write(const LogEntry& entry) override {
        if (released_ || entry.message.find(fragment_) == std::string::npos) return;
        released_ = true;
        EXPECT_EQ(holder_.exec("COMMIT"), SQLITE_OK);
    }

private:
    SqliteFile& holder_;
    std::string fragment_;
    bool released_ = false;
};

// The set-up does not wait for the lock: it gives up at once and runs again before the next
// write, which finds the lock gone.
TEST(HistoryMigrationTest, VersionUnreadableBehindALockMeansNoSchemaWorkUntilItIsGone) {
    StoreHome home;
    seedCurrentFile(home);
    SqliteFile holder(home.databaseFile());
    const std::string before = holder.dump();
    // Another process holds the file: readers wait for the busy timeout, then give up.
    ASSERT_EQ(holder.exec("PRAGMA journal_mode = DELETE"), SQLITE_OK);
    // In WAL mode readers get past an exclusive transaction, so the journal mode was switched to
    // DELETE first. Only then does this lock keep the store from reading user_version.
    ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    auto sink = std::make_shared<LockReleasingSink>(holder, "schema version unreadable");
    // The sink has to be registered before the open, since the message it waits for is logged
    // while the store is being set up.
    LogSystem::addSink(sink);
    {
        LogCapture capture;
        PelmoxDatabase::Options options;
        // The short wait keeps the test fast; each statement that meets the lock costs this much.
        options.busyTimeoutMilliseconds = 50;  // each locked statement waits that long
        auto store = home.open(options);
        LogSystem::removeSink(sink);
        // A lock is a passing state, so it is reported as a notice. Treating it as an error or as
        // corruption could set aside a healthy file.
        EXPECT_EQ(capture.count(LogLevel::notice, "currentDBSchemaVersion"), 1u)
            << "reported as transient";
        EXPECT_EQ(capture.count(LogLevel::notice, "schema version unreadable behind a lock — no schema "
                                                  "work until it is free"),
                  1u);
        EXPECT_EQ(capture.count(LogLevel::notice, "history file is locked by another process"), 1u);
        EXPECT_EQ(capture.count(LogLevel::info, "migrating schema"), 0u);
        EXPECT_EQ(home.corruptionPosts, 0);
        // The lock is gone now: the set-up runs again, and the store records.
        store->coverage().insertCollectionInterval(dateFromUnixSeconds(1700000100).value(),
                                        dateFromUnixSeconds(1700000200).value(),
                                        CollectionIntervalStatus::sleep);
    }
    EXPECT_EQ(holder.integer("PRAGMA user_version"), 8);
    EXPECT_EQ(holder.integer("SELECT COUNT(*) FROM collection_intervals"), 1);
    // The recorded interval is the one intended change. Once it is removed, the dump has to match
    // the reference, which shows that the repeated set-up altered nothing else.
    ASSERT_EQ(holder.exec("DELETE FROM collection_intervals"), SQLITE_OK);
    EXPECT_EQ(holder.dump(), before);

    LogCapture capture;
    home.open().reset();
    EXPECT_EQ(capture.count(LogLevel::info, "migrating schema"), 0u);
    EXPECT_EQ(capture.count(LogLevel::error), 0u);
}

// The file has the v8 tables and data, and only the number in its header is lowered. Trusting that
// number would be destructive: a migration from v0 resets the lifetime energy, so the seeded 4321
// Wh would be lost.
TEST(HistoryMigrationTest, HeaderThatDisagreesWithTablesHoldingDataIsNotMigrated) {
    for (const int version : {0, 1, 6}) {
        SCOPED_TRACE(version);
        StoreHome home;
        seedCurrentFile(home);
        SqliteFile file(home.databaseFile());
        ASSERT_EQ(file.exec("PRAGMA user_version = " + std::to_string(version)), SQLITE_OK);
        const std::string before = file.dump();

        LogCapture capture;
        home.open().reset();
        // The mismatch is logged as a fault, and the file keeps both its tables and its odd
        // version number.
        EXPECT_EQ(capture.count(LogLevel::fault, "on-disk schema v" + std::to_string(version) +
                                                     " disagrees with its tables"),
                  1u);
        EXPECT_EQ(capture.count(LogLevel::info, "migrating schema"), 0u);
        EXPECT_EQ(file.dump(), before);
    }
}

TEST(HistoryMigrationTest, LargeMigrationLeavesNoWriteAheadLogBehind) {
    StoreHome home;
    home.seed("v1.sql");
    SqliteFile file(home.databaseFile());
    // The recursive query adds 20000 samples at 30 s steps, with discharge readings from -5 to -11
    // W, so that the migration has to rewrite many pages.
    ASSERT_EQ(file.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                        "WHERE i < 20000) INSERT INTO power_samples (timestamp, wattage, "
                        "battery_pct, ecpu_w, is_charging, external_connected) SELECT "
                        "1600000000 + i * 30, -5 - i % 7, 50, i % 3, 0, 0 FROM n"),
              SQLITE_OK);
    auto store = home.open();
    EXPECT_EQ(file.integer("PRAGMA user_version"), 8);
    // Both connections are still open here. When the last one closes, SQLite folds in the log and
    // deletes it, and file_size would throw on the absent file; a size of 0 therefore comes from a
    // checkpoint made by the start itself.
    const std::filesystem::path wal = home.databaseFile().string() + "-wal";
    EXPECT_EQ(std::filesystem::file_size(wal), 0u) << "the migration's pages folded into the file";
}

// A negative number cannot come from any schema version, and waiting does not cure it the way it
// cures a lock. The start has to signal corruption once and leave the file for whoever handles
// that signal.
TEST(HistoryMigrationTest, NegativeVersionSignalsCorruptionInsteadOfRetryingForever) {
    StoreHome home;
    home.seed("v7.sql");
    SqliteFile file(home.databaseFile());
    ASSERT_EQ(file.exec("PRAGMA user_version = -1"), SQLITE_OK);

    LogCapture capture;
    auto store = home.open();
    EXPECT_TRUE(store->corruptionSignaled());
    EXPECT_EQ(home.corruptionPosts, 1);
    EXPECT_EQ(capture.count(LogLevel::fault, "on-disk schema v-1"), 1u);
    EXPECT_EQ(capture.count(LogLevel::info, "migrating schema"), 0u);
    EXPECT_EQ(file.integer("PRAGMA user_version"), -1);
    // The version 7 repair would have cut the capacity log from four rows to two, so four rows
    // show that it was not reached.
    EXPECT_EQ(file.integer("SELECT COUNT(*) FROM capacity_log"), 4);  // no repair ran
}

}  // namespace
}  // namespace pelmox
