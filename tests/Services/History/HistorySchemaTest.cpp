/*
 * Opens a store on a fresh home, then works on its database file through a second SQLite
 * connection, so the checks see what is really in the file. One test compares a new file with the
 * expected schema, version, seed row and journal mode. The other runs raw inserts past the store's
 * own code, leaving the table constraints alone to accept or refuse them.
 */
#include <gtest/gtest.h>

#include "Services/History/HistorySchemaExpectations.h"
#include "Support/HistoryTestSupport.h"

namespace pelmox {
namespace {

using test::SqliteFile;
using test::StoreHome;

TEST(HistorySchemaTest, FreshFileHasTheCurrentSchemaAtVersion8) {
    StoreHome home;
    // Has to exist before the store opens, since the migration line and any prepare errors are
    // logged during opening.
    LogCapture capture;
    auto store = home.open();
    ASSERT_TRUE(store->hasConnection());

    SqliteFile file(home.databaseFile());
    test::expectCurrentSchema(file);
    EXPECT_EQ(file.integer("PRAGMA user_version"), 8);
    EXPECT_EQ(file.rows("SELECT id, last_ts, last_total_w, accumulated_wh FROM lifetime_energy_state"),
              (std::vector<std::vector<std::string>>{{"1", "0.0", "0.0", "0.0"}}));
    EXPECT_EQ(file.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(capture.count(LogLevel::info, "migrating schema from v0 to v8"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error), 0u);  // every statement prepared
    EXPECT_EQ(home.corruptionPosts, 0);
}

TEST(HistorySchemaTest, ConstraintsRefuseValuesOutsideTheirRanges) {
    StoreHome home;
    auto store = home.open();
    SqliteFile file(home.databaseFile());

    struct Case {
        const char* sql;
        bool accepted;
    };
    // Pairs probe both sides of a limit: timestamp 4102444799.9 passes while 4102444800 fails, so
    // the upper bound is exclusive, whereas 0 itself is allowed. A session with both times NULL
    // passes, because a comparison with NULL does not fail a CHECK.
    const Case cases[] = {
        {"INSERT INTO power_samples (timestamp, battery_pct) VALUES (0, 100)", true},
        {"INSERT INTO power_samples (timestamp, battery_pct) VALUES (4102444799.9, 0)", true},
        {"INSERT INTO power_samples (timestamp) VALUES (4102444800)", false},
        {"INSERT INTO power_samples (timestamp) VALUES (-0.1)", false},
        {"INSERT INTO power_samples (timestamp) VALUES (NULL)", false},
        {"INSERT INTO power_samples (timestamp, battery_pct) VALUES (1, 100.5)", false},
        {"INSERT INTO capacity_log (timestamp, design_capacity_mah) VALUES (1, 0)", false},
        {"INSERT INTO capacity_log (timestamp, nominal_capacity_mah) VALUES (1, -1)", false},
        {"INSERT INTO capacity_log (timestamp, cycle_count) VALUES (1, -1)", false},
        {"INSERT INTO sessions (id, start_time, end_time) VALUES ('a', NULL, NULL)", true},
        {"INSERT INTO sessions (id, start_time, end_time) VALUES ('b', 20, 10)", false},
        {"INSERT INTO sessions (id, start_pct) VALUES ('c', 101)", false},
        {"INSERT INTO lifetime_energy_state (id) VALUES (2)", false},
        {"INSERT INTO battery_epoch (first_seen, baseline_design_mah) VALUES (1, 0)", false},
        {"INSERT INTO collection_intervals (start_time, end_time, status) VALUES (5, 4, 'sleep')", false},
        {"INSERT INTO collection_intervals (start_time, end_time, status) VALUES (4, 5, 'asleep')", false},
        {"INSERT INTO collection_intervals (start_time, end_time, status) VALUES (4, 5, 'missing')", true},
        {"INSERT INTO process_energy (timestamp, process_name, avg_cpu, avg_watts) VALUES (1, NULL, 0, 0)",
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.sql);
        // Expecting SQLITE_CONSTRAINT exactly, not just any failure, keeps a mistyped table or
        // column, which gives SQLITE_ERROR, from passing as a refusal.
        EXPECT_EQ(file.exec(row.sql), row.accepted ? SQLITE_OK : SQLITE_CONSTRAINT);
    }
}

}  // namespace
}  // namespace pelmox
