/*
 * Drives SqliteTransaction on a real database file through each way a transaction can end: commit,
 * explicit rollback, destruction without a commit, a failed commit and a failed begin. The
 * statements between begin and end run on the same connection, so they belong to the transaction.
 * Afterwards the tests compare what the object reports with SQLite's own transaction state and
 * with the rows that are left. The object sits in an optional, so one variable can be ended and
 * begun again within a round. Each test loops over both forms and empties item between rounds,
 * because its values are unique.
 */
#include "Services/History/SqliteTransaction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Support/HistoryTestSupport.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using test::SqliteFile;
using test::TempDir;

// A file with a table whose rows are unique and a child table whose parent is checked only at
// COMMIT, so that a statement and a commit can each be made to fail. Every case runs with the
// transaction begun from text and from prepared BEGIN and COMMIT statements, which must
// behave alike and stay usable after any failure.
class SqliteTransactionTest : public ::testing::Test {
protected:
    SqliteTransactionTest() {
        EXPECT_EQ(file_.exec("PRAGMA foreign_keys = ON;"
                             "CREATE TABLE item (value INTEGER UNIQUE);"
                             "CREATE TABLE child (parent INTEGER REFERENCES item(value) "
                             "DEFERRABLE INITIALLY DEFERRED)"),
                  SQLITE_OK);
        int rc = SQLITE_OK;
        begin_ = prepareStatement(db(), "BEGIN", rc);
        commit_ = prepareStatement(db(), "COMMIT", rc);
        EXPECT_TRUE(begin_ && commit_);
    }

    sqlite3* db() const { return file_.handle(); }

    // Begins without checking the result, for the test that expects a failure. The emplace
    // destroys the previous object before it builds the new one, so an earlier transaction is over
    // by the time BEGIN runs. The prepared form borrows the fixture's statements.
    void start(std::optional<SqliteTransaction>& transaction, bool prepared) {
        if (prepared) {
            transaction.emplace(db(), begin_.get(), commit_.get());
        } else {
            transaction.emplace(db(), "BEGIN");
        }
    }
    // The variant for tests that need an open transaction. A failed assertion here leaves only
    // this helper, not the calling test.
    void begin(std::optional<SqliteTransaction>& transaction, bool prepared) {
        start(transaction, prepared);
        ASSERT_TRUE(transaction->began().ok());
        ASSERT_TRUE(transaction->active());
    }

    int run(const std::string& sql) { return file_.exec(sql); }
    // The text is placed right after FROM, so callers may add a condition, as in "item WHERE value
    // = 10".
    std::int64_t count(const std::string& table) {
        return file_.integer("SELECT COUNT(*) FROM " + table).value_or(-1);
    }
    // Asks SQLite instead of the transaction object, so a transaction left open shows even if
    // active() denies it. Autocommit is off exactly while a transaction is open.
    bool inTransaction() const { return sqlite3_get_autocommit(db()) == 0; }

    TempDir dir_;
    // The member order matters for destruction: the statements are finalized first, then the
    // connection closes, then the directory goes.
    SqliteFile file_{dir_ / "transaction.db"};
    SqliteStatement begin_;
    SqliteStatement commit_;
};

constexpr bool kForms[] = {false, true};

// Four transactions in a row: row 1 is committed, row 2 is dropped by destruction, row 3 is rolled
// back and row 4 is committed. The count therefore reads 1, 1 and finally 2.
TEST_F(SqliteTransactionTest, CommitsAndRollsBackOnEveryWayOut) {
    for (const bool prepared : kForms) {
        SCOPED_TRACE(prepared ? "prepared" : "text");
        ASSERT_EQ(run("DELETE FROM item"), SQLITE_OK);
        std::optional<SqliteTransaction> transaction;

        begin(transaction, prepared);
        ASSERT_EQ(run("INSERT INTO item VALUES (1)"), SQLITE_OK);
        EXPECT_TRUE(transaction->commit().ok());
        EXPECT_FALSE(transaction->active());
        EXPECT_EQ(transaction->commit().rc, SQLITE_MISUSE) << "nothing left to commit";

        begin(transaction, prepared);
        ASSERT_EQ(run("INSERT INTO item VALUES (2)"), SQLITE_OK);
        transaction.reset();  // left without a commit
        EXPECT_FALSE(inTransaction());
        EXPECT_EQ(count("item"), 1);

        begin(transaction, prepared);
        ASSERT_EQ(run("INSERT INTO item VALUES (3)"), SQLITE_OK);
        // Row 1 already exists, so UNIQUE rejects it. SQLite undoes only this statement, and row 3
        // stays pending until the rollback.
        EXPECT_EQ(run("INSERT INTO item VALUES (1)"), SQLITE_CONSTRAINT);
        EXPECT_TRUE(transaction->active()) << "a failed statement leaves the transaction open";
        EXPECT_TRUE(transaction->rollBack().ok());
        EXPECT_FALSE(inTransaction());
        EXPECT_EQ(count("item"), 1);

        begin(transaction, prepared);
        ASSERT_EQ(run("INSERT INTO item VALUES (4)"), SQLITE_OK);
        EXPECT_TRUE(transaction->commit().ok());
        EXPECT_EQ(count("item"), 2);
        // A statement left in the middle of execution would count as busy and get in the way of
        // its next use.
        EXPECT_FALSE(sqlite3_stmt_busy(begin_.get()) || sqlite3_stmt_busy(commit_.get()));
    }
}

TEST_F(SqliteTransactionTest, AFailedCommitIsRolledBackAndTheNextOneWorks) {
    for (const bool prepared : kForms) {
        SCOPED_TRACE(prepared ? "prepared" : "text");
        std::optional<SqliteTransaction> transaction;
        begin(transaction, prepared);
        ASSERT_EQ(run("INSERT INTO item VALUES (10)"), SQLITE_OK);
        ASSERT_EQ(run("INSERT INTO child VALUES (99)"), SQLITE_OK);  // no such parent

        // The missing parent is noticed only now, because the constraint is deferred. SQLite
        // itself keeps the transaction open after such a failure, so the rollback seen below has
        // to come from commit().
        const SqliteExecResult commit = transaction->commit();
        EXPECT_EQ(commit.rc, SQLITE_CONSTRAINT);
        EXPECT_EQ(commit.message, "FOREIGN KEY constraint failed");
        EXPECT_FALSE(transaction->active());
        EXPECT_FALSE(inTransaction()) << "the failed commit must not stay open";
        EXPECT_EQ(count("item WHERE value = 10"), 0);
        EXPECT_EQ(count("child"), 0);

        begin(transaction, prepared);
        ASSERT_EQ(run("INSERT INTO item VALUES (10)"), SQLITE_OK);
        EXPECT_TRUE(transaction->commit().ok());
        EXPECT_EQ(count("item WHERE value = 10"), 1);
        ASSERT_EQ(run("DELETE FROM item"), SQLITE_OK);
    }
}

TEST_F(SqliteTransactionTest, ABeginInsideATransactionFailsAndLeavesTheOuterOneAlone) {
    for (const bool prepared : kForms) {
        SCOPED_TRACE(prepared ? "prepared" : "text");
        std::optional<SqliteTransaction> outer;
        // The outer transaction always starts from text, which leaves the prepared BEGIN free for
        // the inner attempt.
        begin(outer, false);
        ASSERT_EQ(run("INSERT INTO item VALUES (20)"), SQLITE_OK);
        {
            std::optional<SqliteTransaction> inner;
            start(inner, prepared);
            EXPECT_EQ(inner->began().rc, SQLITE_ERROR);
            EXPECT_EQ(inner->began().message, "cannot start a transaction within a transaction");
            EXPECT_FALSE(inner->active());
            EXPECT_EQ(inner->commit().rc, SQLITE_MISUSE);
        }
        // Checked after the inner object is destroyed: one that never began must not roll back
        // what it does not own.
        EXPECT_TRUE(outer->active());
        EXPECT_TRUE(outer->commit().ok());
        EXPECT_EQ(count("item WHERE value = 20"), 1);
        ASSERT_EQ(run("DELETE FROM item"), SQLITE_OK);
    }
}

}  // namespace
}  // namespace pelmox
