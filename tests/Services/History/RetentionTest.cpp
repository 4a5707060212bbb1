// Retention runs: cutoffs per table, all-or-nothing on failure, and the truncated log.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Values/NumberText.h"
#include "Services/History/EnergyTestSupport.h"
#include "Services/History/HistoryMaintenance.h"

namespace pelmox {
namespace {

using test::SqliteFile;
using test::StoreHome;

// Seconds in a day. Test ages are in days, while the tables hold Unix seconds.
constexpr double kDay = 86400;
// Ages in days of the rows that every table gets.
constexpr double kAges[] = {0.5, 2, 29, 31, 366, 401};

// The tables whose row counts are compared after a run. The last two are listed to show that
// pruning leaves them alone: each must still hold its one row, although the battery_epoch row is
// 1000 days old.
const std::vector<std::string> kCountedTables = {
    "power_samples", "sessions",      "process_energy", "ai_agent_energy",  "daily_battery_metrics",
    "collection_intervals", "capacity_log", "battery_epoch", "lifetime_energy_state"};

// Seeds and inspects the database through file, while the run under test goes through store. Rows
// that file sees after a run have therefore been committed by the store, not merely written inside
// its open transaction.
class RetentionTest : public ::testing::Test {
protected:
    // The store is opened first, since the seeding inserts into tables that nothing in this
    // fixture creates.
    void SetUp() override {
        store = home.open();
        file = std::make_unique<SqliteFile>(home.databaseFile());
    }

    // Counts back from the virtual clock that prune() also hands to the run, so the age of a row
    // relative to the cutoff is exact and does not drift while the test executes.
    double secondsAgo(double seconds) const { return unixSeconds(clock->now()) - seconds; }
    std::string ago(double days) const { return formatShortest(secondsAgo(days * kDay)); }

    // Gives each age one row in seven tables, then adds the special rows. The totals before a run
    // are 6 samples, 7 sessions, 6 rows in each energy table, 6 days, 7 intervals and 8 capacity
    // rows. Everything goes in as one transaction, so a failed seed leaves no partial data.
    void seedEveryTable() {
        std::string sql = "BEGIN;";
        int n = 0;
        for (double age : kAges) {
            const std::string t = ago(age);
            const std::string id = std::to_string(n++);
            // The age is placed on the column that decides: a session starts at t and ends an hour
            // later, an interval ends at t and starts an hour earlier.
            sql += "INSERT INTO power_samples (timestamp) VALUES (" + t + ");"
                   "INSERT INTO sessions (id, start_time, end_time) VALUES ('s" + id + "', " + t +
                   ", " + t + " + 3600);"
                   "INSERT INTO process_energy (timestamp, process_name, avg_cpu, avg_watts) "
                   "VALUES (" + t + ", 'p', 1, 1);"
                   "INSERT INTO ai_agent_energy (timestamp, agent_id, avg_cpu, avg_watts) "
                   "VALUES (" + t + ", 'a', 1, 1);"
                   "INSERT INTO daily_battery_metrics (day_key, day_start) VALUES ('d" + id +
                   "', " + t + ");"
                   "INSERT INTO collection_intervals (start_time, end_time, status) VALUES (" + t +
                   " - 3600, " + t + ", 'collected');"
                   "INSERT INTO capacity_log (timestamp, design_capacity_mah) VALUES (" + t +
                   ", 5000);";
        }
        // Capacity rows without a design capacity (the schema allows no 0), half a day and two
        // days old.
        for (double age : {0.5, 2.0}) {
            // One of the two is younger than a day and stays in every case, the other goes in
            // every case, so the 8 capacity rows drop to 7 even when nothing else is due.
            sql += "INSERT INTO capacity_log (timestamp, design_capacity_mah) VALUES (" + ago(age) +
                   ", NULL);";
        }
        // Started 31 days ago, ended 29 days ago.
        sql += "INSERT INTO sessions (id, start_time, end_time) VALUES ('straddle', " + ago(31) +
               ", " + ago(29) + ");"
               "INSERT INTO collection_intervals (start_time, end_time, status) VALUES (" +
               ago(31) + ", " + ago(29) + ", 'sleep');"
               "INSERT INTO battery_epoch (first_seen) VALUES (" + ago(1000) + ");"
               "COMMIT;";
        const int rc = file->exec(sql);
        // A statement that fails in the middle leaves the BEGIN open, and its write lock would
        // block the store in whatever the test does next. The assertion waits until this is
        // cleaned up.
        if (rc != SQLITE_OK) file->exec("ROLLBACK");
        ASSERT_EQ(rc, SQLITE_OK);
    }

    std::map<std::string, std::int64_t> counts() {
        std::map<std::string, std::int64_t> result;
        for (const auto& table : kCountedTables) {
            // A table that cannot be counted gives -1, which no expected count equals, so it is
            // not confused with an empty one.
            result[table] = file->integer("SELECT COUNT(*) FROM " + table).value_or(-1);
        }
        return result;
    }

    // Drains the store before returning, so callers can look at rows, log messages and file sizes
    // right away.
    void prune(int retentionDays, int capacityRetentionDays) {
        store->maintenance().pruneOldData(retentionDays, capacityRetentionDays, clock);
        test::drain(*store);
    }

    std::uintmax_t walSize() const {
        std::error_code error;
        // A size that cannot be read becomes the largest possible value, so a log file that is
        // absent does not pass for one truncated to 0 bytes.
        const auto size = std::filesystem::file_size(home.databaseFile().string() + "-wal", error);
        return error ? static_cast<std::uintmax_t>(-1) : size;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Declared before store and file, so both of them are destroyed, and their use of the database
    // ended, before home goes.
    StoreHome home;
    std::unique_ptr<PelmoxDatabase> store;
    std::unique_ptr<SqliteFile> file;
};

TEST_F(RetentionTest, CutoffsPerTable) {
    using Counts = std::map<std::string, std::int64_t>;
    // Both energy tables share one expected count because they are seeded and cut off alike. This
    // lambda hides the fixture's counts(), which is why the comparison below needs this->.
    auto counts = [](std::int64_t samples, std::int64_t sessions, std::int64_t energy,
                     std::int64_t daily, std::int64_t intervals, std::int64_t capacity) {
        return Counts{{"power_samples", samples},     {"sessions", sessions},
                      {"process_energy", energy},     {"ai_agent_energy", energy},
                      {"daily_battery_metrics", daily}, {"collection_intervals", intervals},
                      {"capacity_log", capacity},     {"battery_epoch", 1},
                      {"lifetime_energy_state", 1}};
    };
    struct Case {
        const char* name;
        int retentionDays, capacityRetentionDays;
        Counts expected;
    };
    // With 30 days, samples keep the ages 0.5, 2 and 29. Daily metrics and capacity rows go by 365
    // days instead, so they also keep 31: 4 days, and 4 + 1 capacity rows. With 400 days, samples
    // lose only age 401, but those two tables still lose 366 as well. A retention of 0 or less
    // also switches off the 365-day cutoff for them.
    const Case cases[] = {
        // Only the design-less capacity rows older than a day go.
        {"keep forever", 0, 365, counts(6, 7, 6, 6, 7, 7)},
        {"negative keeps forever too", -5, 365, counts(6, 7, 6, 6, 7, 7)},
        // The straddling session goes by its start, the straddling interval stays by its end.
        {"30 days", 30, 365, counts(3, 3, 3, 4, 4, 5)},
        {"capacity history shorter than the retention", 400, 365, counts(5, 6, 5, 4, 6, 5)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case starts from the same rows. The lifetime_energy_state table is not emptied,
        // because seedEveryTable() would not put its row back.
        ASSERT_EQ(file->exec("DELETE FROM power_samples; DELETE FROM sessions; "
                             "DELETE FROM process_energy; DELETE FROM ai_agent_energy; "
                             "DELETE FROM daily_battery_metrics; DELETE FROM collection_intervals; "
                             "DELETE FROM capacity_log; DELETE FROM battery_epoch;"),
                  SQLITE_OK);
        seedEveryTable();
        // Shows that the seeding left something in the log, so the size of 0 afterwards is the
        // work of the run.
        ASSERT_GT(walSize(), 0u);
        prune(row.retentionDays, row.capacityRetentionDays);
        EXPECT_EQ(this->counts(), row.expected);
        EXPECT_EQ(walSize(), 0u) << "the log is truncated after every successful run";
    }
}

// A row exactly at the cutoff stays and one a single second older goes, so the comparison in the
// run has to be strict.
TEST_F(RetentionTest, CutoffIsExactToTheSecondOfTheClock) {
    const std::string cutoff = formatShortest(secondsAgo(30 * kDay));
    ASSERT_EQ(file->exec("INSERT INTO power_samples (timestamp) VALUES (" + cutoff + "), (" +
                         cutoff + " - 1)"),
              SQLITE_OK);
    prune(30, 365);
    // Selecting the comparison instead of the value checks two things at once: one row is left,
    // and it is the one at the cutoff.
    EXPECT_EQ(file->rows("SELECT timestamp = " + cutoff + " FROM power_samples"),
              (std::vector<std::vector<std::string>>{{"1"}}));

    // The run reads the clock when it starts: a day later the kept row is due too.
    clock->setWallTime(clock->now() + std::chrono::hours(24));
    prune(30, 365);
    EXPECT_EQ(file->integer("SELECT COUNT(*) FROM power_samples"), 0);
}

// One way to make a deletion fail: SQL that plants the fault, the error text it must produce in
// the log, and how many times that text must appear.
struct DeletionFault {
    const char* name;
    const char* fault;
    const char* report;
    std::size_t reports;
};

class RetentionFaultTest : public RetentionTest,
                           public ::testing::WithParamInterface<DeletionFault> {};

TEST_P(RetentionFaultTest, FailedDeletionRollsBackTheWholeRunWithoutCheckpoint) {
    seedEveryTable();
    ASSERT_EQ(file->exec(GetParam().fault), SQLITE_OK);
    // Taken after the fault is planted, so the trigger or the dropped table is part of both dumps
    // and only changes made by the run can tell them apart.
    const std::string before = file->dump();

    LogCapture capture;
    prune(30, 365);
    EXPECT_EQ(file->dump(), before);
    EXPECT_EQ(capture.count(LogLevel::error, GetParam().report), GetParam().reports);
    EXPECT_GT(walSize(), 0u) << "no checkpoint after a failed run";
}

// RAISE(ABORT) undoes just its own statement and keeps the transaction open, so the run goes on
// and meets the second trigger: two reports. RAISE(ROLLBACK) ends the transaction, so one report
// is all there can be. Code 19 is SQLITE_CONSTRAINT, code 1 the general SQLITE_ERROR, here for a
// table that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Faults, RetentionFaultTest,
    ::testing::Values(
        // Samples are deleted before sessions fail; energy rows fail after, and are reported.
        DeletionFault{"TwoDeletionsFail",
                      "CREATE TRIGGER f1 BEFORE DELETE ON sessions "
                      "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                      "CREATE TRIGGER f2 BEFORE DELETE ON process_energy "
                      "BEGIN SELECT RAISE(ABORT, 'injected'); END;",
                      "prune step failed: rc=19", 2},
        DeletionFault{"DeletionCannotBePrepared", "DROP TABLE collection_intervals",
                      "prune prepare failed: rc=1", 1},
        // SQLite ends the transaction itself (as after a full disk): the run stops there, so
        // the deletions after it are not committed one by one.
        DeletionFault{"TransactionEndedBySQLite",
                      "CREATE TRIGGER f1 BEFORE DELETE ON sessions "
                      "BEGIN SELECT RAISE(ROLLBACK, 'injected'); END;",
                      "prune step failed: rc=19", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetentionTest, FailedCommitRollsBackAndLaterWritesStillCommit) {
    seedEveryTable();
    // The fault hangs on deletions from power_samples, so the deletions themselves succeed and the
    // run fails only at its COMMIT.
    test::armCommitFault(*store, *file, "AFTER DELETE ON power_samples");
    const std::string before = file->dump();

    LogCapture capture;
    prune(30, 365);
    EXPECT_EQ(capture.count(LogLevel::error, "pruneOldData COMMIT failed: rc=19"), 1u);
    EXPECT_EQ(file->dump(), before);
    EXPECT_GT(walSize(), 0u);

    // No transaction was left open to swallow the next write.
    test::insertEnergy(*store, EnergyHistoryKind::processes, {test::energyRecord("x", 0, 1)});
    // Read through the other connection, which would see 0 if the insert were sitting in a
    // transaction left open. The fault is still armed here, but an insert into process_energy does
    // not set it off.
    EXPECT_EQ(file->integer("SELECT COUNT(*) FROM process_energy WHERE process_name = 'x'"), 1);

    test::disarmCommitFault(*file);
    prune(30, 365);
    // The same run now goes through: of the six samples, those aged 0.5, 2 and 29 days remain.
    EXPECT_EQ(file->integer("SELECT COUNT(*) FROM power_samples"), 3);
    EXPECT_EQ(walSize(), 0u);
}

TEST(RetentionStoreTest, StoreWithoutConnectionDoesNothing) {
    StoreHome home;
    // Without a data directory the store has no place for a database, yet its maintenance calls
    // must still be accepted.
    home.paths.dataHome.clear();
    auto store = home.open();
    LogCapture capture;
    store->maintenance().pruneOldData(30, 365, std::make_shared<VirtualClock>());
    test::drain(*store);
    // Counted without a message text, so an error of whatever wording fails the test.
    EXPECT_EQ(capture.count(LogLevel::error), 0u);
}

}  // namespace
}  // namespace pelmox
