#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>

#include "Models/History/UnixTime.h"
#include "Platform/Files/AtomicFile.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/LifetimeEnergyStore.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SampleStore.h"
#include "Support/HistoryTestSupport.h"

namespace pelmox {
namespace {

using test::SqliteFile;
using test::StoreHome;

// The shared plumbing behind the stores, whose statement utilities and error policy these tests
// exercise directly.
PelmoxDatabasePrivate& plumbing(PelmoxDatabase& store) { return PelmoxDatabasePrivate::get(store); }

std::vector<LogEntry> dbEntries(const LogCapture& capture) {
    std::vector<LogEntry> result;
    for (auto& entry : capture.entries()) {
        if (entry.subsystem == "com.pelmox.app" && entry.category == "db") result.push_back(entry);
    }
    return result;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

TEST(PelmoxDatabaseTest, HomeWithoutDataDirectoryGivesAStoreWithoutConnection) {
    StoreHome home;
    home.paths.dataHome.clear();
    LogCapture capture;
    auto store = home.open();

    EXPECT_FALSE(store->hasConnection());
    EXPECT_TRUE(store->corruptionSignaled());
    EXPECT_EQ(home.corruptionPosts, 1);
    EXPECT_EQ(capture.count(LogLevel::fault, "cannot locate Application Support directory"), 1u);
    EXPECT_EQ(capture.count(LogLevel::fault, "database corruption detected — no history is kept: there is no data "
                                             "folder (set HOME or XDG_DATA_HOME)"),
              1u);
    // Every later construction step names itself instead of calling SQLite without a handle.
    EXPECT_EQ(capture.count(LogLevel::error, "skipped: no database connection"), 4u);

    capture.clear();
    store->sync([&] {
        EXPECT_FALSE(plumbing(*store).columnExists(HistoryTable::powerSamples, "timestamp"));
        plumbing(*store).execute("SELECT 1");
        plumbing(*store).logSqliteError(26, "insertSession step");
    });
    EXPECT_EQ(capture.count(LogLevel::error, "SQL error: <no db>"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "insertSession step failed: rc=26 msg=<no db>"), 1u);
    EXPECT_EQ(home.corruptionPosts, 1);
}

// A data folder that cannot be made or written is reported as such, never as a damaged file.
TEST(PelmoxDatabaseTest, AnUnwritableDataFolderIsReportedAsSuchAndNotAsCorruption) {
    StoreHome home;
    // The data home is a plain file, so neither the folder nor the database can be made.
    std::filesystem::create_directories(home.paths.dataHome.parent_path());
    std::ofstream(home.paths.dataHome) << "not a directory";
    LogCapture capture;
    auto store = home.open();

    EXPECT_FALSE(store->hasConnection());
    EXPECT_TRUE(store->folderUnwritable());
    EXPECT_FALSE(store->corruptionSignaled());
    EXPECT_EQ(home.corruptionPosts, 0);
    EXPECT_EQ(capture.count(LogLevel::fault, "cannot write the data folder " + home.paths.userDataDir().string() + " ("),
              1u);
    EXPECT_EQ(capture.count(LogLevel::fault, "database corruption detected"), 0u);
}

TEST(PelmoxDatabaseTest, AReadOnlyDataFolderIsReportedAsUnwritable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
    StoreHome home;
    std::filesystem::create_directories(home.paths.userDataDir());
    std::filesystem::permissions(home.paths.userDataDir(), std::filesystem::perms(0500));
    LogCapture capture;
    auto store = home.open();
    std::filesystem::permissions(home.paths.userDataDir(), std::filesystem::perms(0700));

    EXPECT_FALSE(store->hasConnection());
    EXPECT_TRUE(store->folderUnwritable());
    EXPECT_EQ(home.corruptionPosts, 0);
    EXPECT_EQ(capture.count(LogLevel::fault, "(Permission denied): no history is recorded"), 1u);
}

TEST(PelmoxDatabaseTest, GarbageFileSignalsCorruptionExactlyOnce) {
    StoreHome home;
    std::filesystem::create_directories(home.paths.userDataDir());
    const std::string garbage(8192, 'x');
    std::ofstream(home.databaseFile(), std::ios::binary) << garbage;
    LogCapture capture;
    auto store = home.open();

    EXPECT_TRUE(store->hasConnection());  // the file opens; its statements fail
    EXPECT_TRUE(store->corruptionSignaled());
    EXPECT_EQ(home.corruptionPosts, 1);
    // An unreadable version is never taken for 0: no migration runs over the file.
    EXPECT_EQ(capture.count(LogLevel::error, "currentDBSchemaVersion step failed: rc=26"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "schema version unreadable"), 1u);
    EXPECT_EQ(capture.count(LogLevel::info, "migrating schema"), 0u);
    EXPECT_EQ(capture.count(LogLevel::error, "prepare insertPowerSample failed: rc=26"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "prepare upsertDailyTemperature failed: rc=26"), 1u);
    EXPECT_EQ(capture.count(LogLevel::fault, "database corruption detected"), 1u);
    // The line says how to start afresh by hand, and where the alert's button leads.
    EXPECT_EQ(capture.count(LogLevel::fault, "quit Pelmox and remove pelmox.db, pelmox.db-wal and pelmox.db-shm in " +
                                                 home.databaseFile().parent_path().string() +
                                                 " (the alert's \"Show Database Folder\" opens it)"),
              1u);
    // No write-ahead files came to be, and missing ones are skipped without a line.
    EXPECT_EQ(capture.count(LogLevel::debug, "tightenFilePermissions"), 0u);
    EXPECT_EQ(readWholeFile(home.databaseFile()), garbage);

    // An observer that arrives after construction hears nothing more, whatever fails later.
    int latePosts = 0;
    auto late = home.center.addObserver(pelmoxDatabaseCorruption,
                                        [&](const Notification&) { ++latePosts; });
    store->sync([&] {
        plumbing(*store).logSqliteError(11, "insertPowerSample step");
        plumbing(*store).logSqliteError(26, "insertPowerSample step");
    });
    EXPECT_EQ(latePosts, 0);
    EXPECT_EQ(home.corruptionPosts, 1);
    EXPECT_EQ(capture.count(LogLevel::fault, "database corruption detected"), 1u);
}

// Overwrites one leaf page of the power samples with garbage, as a failing disk might.
void damageAPageOfSamples(const std::filesystem::path& file) {
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
        SqliteFile reader(file);
        page = reader.integer("SELECT pageno FROM dbstat WHERE name = 'power_samples' AND "
                              "pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 5")
                   .value_or(0);
        pageSize = reader.integer("PRAGMA page_size").value_or(0);
    }
    ASSERT_GT(page, 1);
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp((page - 1) * pageSize);
    const std::string garbage(static_cast<std::size_t>(pageSize), '\xA5');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(stream.good());
}

TEST(PelmoxDatabaseTest, DamagedPageIsReportedAtLaunchAndWhereverAReadMeetsIt) {
    StoreHome home;
    home.open().reset();
    {
        SqliteFile file(home.databaseFile());
        ASSERT_EQ(file.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 2999) INSERT INTO power_samples (timestamp, wattage, "
                            "battery_pct, external_connected, component_quality) SELECT "
                            "1700000000 + i * 30, -8, 50, 0, 'measured' FROM n"),
                  SQLITE_OK);
    }  // the last connection closes: every page is in the main file
    damageAPageOfSamples(home.databaseFile());

    LogCapture capture;
    auto store = home.open();
    store->waitForQuickCheck();  // the launch check has run
    EXPECT_GE(capture.count(LogLevel::error, "quick_check"), 1u);
    EXPECT_EQ(home.corruptionPosts, 1);

    // Each read that runs into the page reports it instead of returning a shorter answer as if
    // nothing happened; the rows before the damage still come back.
    const WallTime from = dateFromUnixSeconds(1700000000).value();
    const WallTime to = dateFromUnixSeconds(1700100000).value();
    const auto samples = store->samples().queryPowerSamples(from, to, std::numeric_limits<std::int64_t>::max());
    EXPECT_GT(samples.size(), 0u);
    EXPECT_LT(samples.size(), 3000u);
    store->lifetimeEnergy().totalComponentEnergy_Wh();
    store->coverage().historicalCoverage(from, to);
    for (const char* context : {"queryPowerSamples step", "totalComponentEnergy step",
                                "historicalCoverage step"}) {
        SCOPED_TRACE(context);
        EXPECT_EQ(capture.count(LogLevel::error, std::string(context) + " failed: rc=11"), 1u);
    }
    EXPECT_EQ(home.corruptionPosts, 1) << "signalled once per process";
}

TEST(PelmoxDatabaseTest, LogSqliteErrorSortsResultCodes) {
    StoreHome home;
    auto store = home.open();
    ASSERT_TRUE(store->hasConnection());

    struct Case {
        int rc;
        LogLevel level;
        const char* message;
        int postsAfter;  // rows run in order: only the first damaged-file code posts
    };
    const Case cases[] = {
        {5, LogLevel::notice, "ctx transient: rc=5 msg=not an error", 0},
        {6, LogLevel::notice, "ctx transient: rc=6 msg=not an error", 0},
        {1, LogLevel::error, "ctx failed: rc=1 msg=not an error", 0},
        {19, LogLevel::error, "ctx failed: rc=19 msg=not an error", 0},
        {13, LogLevel::error, "ctx failed: rc=13 msg=not an error", 0},
        {11, LogLevel::error, "ctx failed: rc=11 msg=not an error", 1},
        {26, LogLevel::error, "ctx failed: rc=26 msg=not an error", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.rc);
        LogCapture capture;
        store->sync([&] { plumbing(*store).logSqliteError(row.rc, "ctx"); });
        const auto entries = dbEntries(capture);
        ASSERT_GE(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, row.level);
        EXPECT_EQ(entries[0].message, row.message);
        const bool firstSignal = row.rc == 11;
        EXPECT_EQ(entries.size(), firstSignal ? 2u : 1u);
        if (firstSignal) {
            EXPECT_EQ(entries[1].level, LogLevel::fault);
        }
        EXPECT_EQ(home.corruptionPosts, row.postsAfter);
        EXPECT_EQ(store->corruptionSignaled(), row.postsAfter == 1);
    }
}

TEST(PelmoxDatabaseTest, PermissionsAreRestoredAtEveryStart) {
    StoreHome home;
    const auto dir = home.paths.userDataDir();
    const auto file = home.databaseFile();
    const auto wal = std::filesystem::path(file.string() + "-wal");
    const auto shm = std::filesystem::path(file.string() + "-shm");
    auto first = home.open();
    ASSERT_TRUE(std::filesystem::exists(wal));
    ASSERT_TRUE(std::filesystem::exists(shm));
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(wal), 0600u);
    EXPECT_EQ(modeOf(shm), 0600u);

    // A user loosens everything between two starts. The first start is over first: its launch
    // check opens a connection of its own on another thread, and SQLite gives an empty log it
    // opens the database file's mode as read then; read from the loosened file, that mode would
    // land on the log after the second start had made it private again.
    first->waitForQuickCheck();
    ::chmod(dir.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    ::chmod(wal.c_str(), 0666);
    ::chmod(shm.c_str(), 0604);
    LogCapture capture;
    auto second = home.open();
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(wal), 0600u);
    EXPECT_EQ(modeOf(shm), 0600u);
    EXPECT_EQ(capture.count(LogLevel::error), 0u);

    // Teardown closes the connection: with the last one gone, SQLite folds the log away.
    first.reset();
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(wal));
}

TEST(PelmoxDatabaseTest, ColumnExistsComparesExactNames) {
    StoreHome home;
    auto store = home.open();
    store->sync([&] {
        EXPECT_TRUE(plumbing(*store).columnExists(HistoryTable::powerSamples, "timestamp"));
        EXPECT_TRUE(plumbing(*store).columnExists(HistoryTable::sessions, "confidence"));
        EXPECT_FALSE(plumbing(*store).columnExists(HistoryTable::powerSamples, "Timestamp"));
        EXPECT_FALSE(plumbing(*store).columnExists(HistoryTable::powerSamples, "agent_id"));
        plumbing(*store).execute("DROP TABLE collection_intervals");
        EXPECT_FALSE(plumbing(*store).columnExists(HistoryTable::collectionIntervals, "status"));
    });
}

TEST(PelmoxDatabaseTest, ExecuteStopsAtTheFirstFailingStatementAndLogsOnce) {
    StoreHome home;
    auto store = home.open();
    LogCapture capture;
    store->sync([&] {
        plumbing(*store).execute(
            "INSERT INTO collection_intervals (start_time, end_time, status) VALUES (1, 2, 'sleep');"
            "INSERT INTO nowhere VALUES (1);"
            "INSERT INTO collection_intervals (start_time, end_time, status) VALUES (3, 4, 'sleep')");
    });
    EXPECT_EQ(capture.count(LogLevel::error), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "SQL error: no such table: nowhere"), 1u);
    SqliteFile file(home.databaseFile());
    EXPECT_EQ(file.integer("SELECT COUNT(*) FROM collection_intervals"), 1);
}

TEST(PelmoxDatabaseTest, EnergyQueueKeyIsSetOnlyOnTheDatabaseQueue) {
    StoreHome home;
    auto store = home.open();
    EXPECT_FALSE(plumbing(*store).energyQueueKey());
    EXPECT_TRUE(store->sync([&] { return plumbing(*store).energyQueueKey(); }));
}

}  // namespace
}  // namespace pelmox
