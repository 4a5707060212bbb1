// Batch inserts of process and AI-agent energy rows: one transaction per batch, the revision
// that only a committed batch advances, and the values as stored.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Logging/Logger.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/EnergyTestSupport.h"

namespace pelmox {
namespace {

using test::at;
using test::energyRecord;
using test::SqliteFile;
using test::StoreHome;

// Plays two parts: as the CPU share it makes a record fail, while as energy, coverage ratio or
// duration it must be replaced on the way in.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The prefix of the store's error messages. The tests count log lines by this text, so it has to
// change together with the messages.
const char* insertName(EnergyHistoryKind kind) {
    return kind == EnergyHistoryKind::processes ? "insertProcessEnergy" : "insertAIAgentEnergy";
}

// Lets a test check that work on one kind leaves the revision of the other alone.
EnergyHistoryKind otherKind(EnergyHistoryKind kind) {
    return kind == EnergyHistoryKind::processes ? EnergyHistoryKind::agents
                                                : EnergyHistoryKind::processes;
}

// Each TEST_P runs once per kind, and GetParam() selects the table, the identifier column and the
// insert method.
class EnergyBatchTest : public ::testing::TestWithParam<EnergyHistoryKind> {
protected:
    // Reads through a separate connection, which sees committed rows only. Taking all columns in
    // id order makes the comparison of two results one of the whole table.
    std::vector<std::vector<std::string>> storedRows(SqliteFile& file) {
        return file.rows("SELECT * FROM " + test::energyTableName(GetParam()) + " ORDER BY id");
    }
};

// The number of reports equals the number of failing records: with the middle and last failing
// there are two. So the batch goes on after the first failure, yet its good records are not kept
// either.
TEST_P(EnergyBatchTest, FailedRecordsLeaveTableAndRevisionUnchanged) {
    // A not-a-number CPU share is bound as NULL and breaks the column's NOT NULL.
    struct Case {
        const char* name;
        std::vector<bool> failing;
        std::size_t reports;
    };
    const Case cases[] = {
        {"middle record", {false, true, false}, 1},
        {"middle and last", {false, true, true}, 2},
        {"first and last", {true, false, true}, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        StoreHome home;
        auto store = home.open();
        SqliteFile file(home.databaseFile());
        // Gives the table a row and the revision the value 1, so that "unchanged" differs from
        // "empty" and "zero".
        test::insertEnergy(*store, GetParam(), {energyRecord("kept", 0, 3)});
        const auto before = storedRows(file);
        ASSERT_EQ(before.size(), 1u);

        std::vector<TrackedEnergyRecord> batch;
        for (std::size_t i = 0; i < row.failing.size(); ++i) {
            batch.push_back(energyRecord("r" + std::to_string(i), 60.0 * (i + 1), 2));
            // Only the CPU share is spoiled; the rest of the record stays valid, so the failure
            // has a single cause.
            if (row.failing[i]) batch.back().averageCPU = kNaN;
        }
        // Started after the first insert, so the counts cover just the batch under test.
        LogCapture capture;
        test::insertEnergy(*store, GetParam(), batch);

        EXPECT_EQ(storedRows(file), before);
        EXPECT_EQ(test::revisionOf(*store, GetParam()), 1u);
        // 19 is SQLITE_CONSTRAINT, the code for the broken NOT NULL.
        EXPECT_EQ(capture.count(LogLevel::error, std::string(insertName(GetParam())) +
                                                     " step failed: rc=19"),
                  row.reports);

        // Nothing was left open: the next batch commits and another connection sees it.
        test::insertEnergy(*store, GetParam(), {energyRecord("later", 600, 1)});
        EXPECT_EQ(storedRows(file).size(), 2u);
        // "kept" made it 1 and "later" makes it 2: the failed batch in between used up no number.
        EXPECT_EQ(test::revisionOf(*store, GetParam()), 2u);
    }
}

// A trigger's RAISE(ROLLBACK) ends the batch's transaction inside SQLite, as a full disk or an
// I/O error does: the records after it must not be stored one by one.
TEST_P(EnergyBatchTest, TransactionEndedBySQLiteStopsTheBatch) {
    StoreHome home;
    auto store = home.open();
    SqliteFile file(home.databaseFile());
    const std::string table = test::energyTableName(GetParam());
    // The trigger fires for b alone, so a has already been inserted when the transaction is ended
    // under the batch.
    ASSERT_EQ(file.exec("CREATE TRIGGER injected BEFORE INSERT ON " + table + " WHEN NEW." +
                        test::energyIdentifierColumn(GetParam()) +
                        " = 'b' BEGIN SELECT RAISE(ROLLBACK, 'injected'); END"),
              SQLITE_OK);

    LogCapture capture;
    test::insertEnergy(*store, GetParam(),
                       {energyRecord("a", 0, 1), energyRecord("b", 60, 2), energyRecord("c", 120, 3)});
    // Without a transaction, SQLite commits each statement by itself, so going on would leave c in
    // the table. Empty means that a was undone and c was not stored.
    EXPECT_TRUE(storedRows(file).empty());
    EXPECT_EQ(test::revisionOf(*store, GetParam()), 0u);
    EXPECT_EQ(capture.count(LogLevel::error, std::string(insertName(GetParam())) + " step failed"),
              1u);
    // SQLite has already ended the transaction, and a further ROLLBACK would fail with an error of
    // its own.
    EXPECT_EQ(capture.count(LogLevel::error, "ROLLBACK failed"), 0u);

    ASSERT_EQ(file.exec("DROP TRIGGER injected"), SQLITE_OK);
    // The same record c is accepted once the trigger is gone, so the stopped batch did not leave
    // the store unusable.
    test::insertEnergy(*store, GetParam(), {energyRecord("c", 120, 3)});
    EXPECT_EQ(storedRows(file).size(), 1u);
}

TEST_P(EnergyBatchTest, EveryCommittedBatchAdvancesOnlyItsKindsRevision) {
    StoreHome home;
    auto store = home.open();
    EXPECT_EQ(test::revisionOf(*store, GetParam()), 0u);

    // An empty batch also counts as committed and moves the revision from 0 to 1.
    test::insertEnergy(*store, GetParam(), {});
    EXPECT_EQ(test::revisionOf(*store, GetParam()), 1u);
    // Two records advance the revision by one, since it counts batches and not rows.
    test::insertEnergy(*store, GetParam(), {energyRecord("a", 0, 1), energyRecord("b", 0, 2)});
    EXPECT_EQ(test::revisionOf(*store, GetParam()), 2u);
    EXPECT_EQ(test::revisionOf(*store, otherKind(GetParam())), 0u);
}

TEST_P(EnergyBatchTest, FailedCommitRollsBackReportsAndLeavesNoTransactionOpen) {
    StoreHome home;
    auto store = home.open();
    SqliteFile file(home.databaseFile());
    // Both inserts succeed under this fault, and the error appears only at COMMIT. That reaches a
    // different failure path from a failing step.
    test::armCommitFault(*store, file, "AFTER INSERT ON " + test::energyTableName(GetParam()));

    LogCapture capture;
    test::insertEnergy(*store, GetParam(), {energyRecord("a", 0, 1), energyRecord("b", 60, 2)});
    EXPECT_EQ(capture.count(LogLevel::error,
                            std::string(insertName(GetParam())) + " COMMIT failed: rc=19"),
              1u);
    EXPECT_TRUE(storedRows(file).empty());
    // The revision may move only after COMMIT has succeeded; advancing it earlier would show 1
    // here.
    EXPECT_EQ(test::revisionOf(*store, GetParam()), 0u);
    // The store holds no write lock: another connection writes at once.
    EXPECT_EQ(file.exec("INSERT INTO fault_parent (id) VALUES (1)"), SQLITE_OK);

    // Dropping the trigger is enough: the rows that broke the foreign key were rolled back with
    // the batch, so the next COMMIT has nothing left to object to.
    test::disarmCommitFault(file);
    test::insertEnergy(*store, GetParam(), {energyRecord("c", 120, 3)});
    EXPECT_EQ(storedRows(file).size(), 1u);
    EXPECT_EQ(test::revisionOf(*store, GetParam()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EnergyBatchTest,
                         ::testing::Values(EnergyHistoryKind::processes, EnergyHistoryKind::agents),
                         [](const auto& info) {
                             // Names the runs by kind, so that a failure is listed with /processes
                             // or /agents in place of an index.
                             return info.param == EnergyHistoryKind::processes ? "processes"
                                                                               : "agents";
                         });

// Unlike the bad CPU share above, these values do not fail the record. They are brought into range
// and the row is stored.
TEST(EnergyRowsTest, ValuesAreStoredInColumnOrderWithNegativesAndRatiosTamed) {
    struct Case {
        const char* name;
        TrackedEnergyRecord record;
        std::vector<std::string> expected;  // avg_watts, energy_wh, coverage_ratio,
                                            // observed, missing, sample_count, quality
    };
    // Starts from one valid record and lets each case change only the fields it is about. The
    // callback takes the record by reference, otherwise its edits would be lost.
    auto record = [](auto change) {
        auto value = energyRecord("app", 0, 2.5, 30, 0.25);
        value.missingDuration = 15;
        value.coverageRatio = 0.5;
        change(value);
        return value;
    };
    // Negative or not-a-number amounts become 0.0, and a ratio of 1.3 is cut to 1.0. A ratio of
    // zero or not a number becomes NULL, which keeps "no ratio stored" apart from a real share.
    const std::vector<Case> cases = {
        {"as given", record([](auto&) {}),
         {"2.5", "0.25", "0.5", "30.0", "15.0", "4", "measured"}},
        {"negative watts, NaN energy, ratio above 1",
         record([](auto& r) {
             r.averageWatts = -0.4;
             r.energyWh = kNaN;
             r.coverageRatio = 1.3;
         }),
         {"0.0", "0.0", "1.0", "30.0", "15.0", "4", "measured"}},
        {"zero ratio is NULL", record([](auto& r) { r.coverageRatio = 0; }),
         {"2.5", "0.25", "NULL", "30.0", "15.0", "4", "measured"}},
        {"NaN ratio is NULL", record([](auto& r) { r.coverageRatio = kNaN; }),
         {"2.5", "0.25", "NULL", "30.0", "15.0", "4", "measured"}},
        {"negative and NaN durations",
         record([](auto& r) {
             r.observedDuration = -5;
             r.missingDuration = kNaN;
         }),
         {"2.5", "0.25", "0.5", "0.0", "0.0", "4", "measured"}},
        {"sample count beyond 32 bits, estimated",
         record([](auto& r) {
             // Clamped to the largest 32-bit signed value, 2147483647. Keeping just the low 32
             // bits would have stored -727379968.
             r.sampleCount = 1'000'000'000'000;
             r.quality = HistoricalValueQuality::estimated;
         }),
         {"2.5", "0.25", "0.5", "30.0", "15.0", "2147483647", "estimated"}},
    };
    StoreHome home;
    auto store = home.open();
    std::vector<TrackedEnergyRecord> batch;
    for (const auto& row : cases) batch.push_back(row.record);
    // All cases go in as one batch, and reading back by id returns them in the same order, so row
    // i belongs to case i.
    test::insertEnergy(*store, EnergyHistoryKind::processes, batch);

    SqliteFile file(home.databaseFile());
    const auto rows = file.rows(
        "SELECT avg_watts, energy_wh, coverage_ratio, observed_duration_s, missing_duration_s, "
        "sample_count, quality, timestamp, process_name, avg_cpu, peak_watts, source "
        "FROM process_energy ORDER BY id");
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The first seven columns vary by case; those after them are compared with constants.
        const std::vector<std::string> head(rows[i].begin(), rows[i].begin() + 7);
        EXPECT_EQ(head, cases[i].expected);
        EXPECT_EQ(rows[i][7], "1700000000.0");
        EXPECT_EQ(rows[i][8], "app");
        EXPECT_EQ(rows[i][9], "5.0");
        EXPECT_EQ(rows[i][11], "cpu_package_apportionment");
    }
}

TEST(EnergyRowsTest, StoreWithoutConnectionDropsBatchesAndReadsNothing) {
    StoreHome home;
    // Has to come before open(): with no data directory the store gets no database. Inserting and
    // querying must still return normally, with the revision at 0 and empty results.
    home.paths.dataHome.clear();
    auto store = home.open();
    test::insertEnergy(*store, EnergyHistoryKind::processes, {energyRecord("a", 0, 1)});
    EXPECT_EQ(test::revisionOf(*store, EnergyHistoryKind::processes), 0u);
    EXPECT_TRUE(store->energy().queryProcessEnergy(at(0), at(100), 200, 6).empty());
    EXPECT_TRUE(store->energy().queryAIAgentEnergySummaries(at(0), at(100), 500).empty());
}

}  // namespace
}  // namespace pelmox
