// The energy-history cache: when an earlier answer is provably still the answer, and when it
// must be rebuilt. Rebuilds are counted through the store's build counter.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/EnergyTestSupport.h"
#include "Services/History/HistoryMaintenance.h"

namespace pelmox {
namespace {

using test::at;
using test::energyRecord;
using test::SqliteFile;
using test::StoreHome;

constexpr auto kProcesses = EnergyHistoryKind::processes;
constexpr auto kAgents = EnergyHistoryKind::agents;

class EnergyHistoryCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = home.open();
        // Records at 100 s, 200 s and 300 s for both kinds.
        for (auto kind : {kProcesses, kAgents}) {
            test::insertEnergy(*store, kind,
                               {energyRecord("a", 100, 2), energyRecord("b", 200, 4),
                                energyRecord("a", 300, 6)});
        }
    }

    EnergyHistorySnapshot read(EnergyHistoryKind kind, double window, double from, double to) {
        return store->energy().cachedEnergyHistory(kind, EnergyHistoryWindow::rolling(window), at(from),
                                          at(to));
    }

    // Whether the call was answered from the cache (no build happened).
    bool answeredFromCache(EnergyHistoryKind kind, double window, double from, double to) {
        const auto before = test::buildsOf(*store);
        read(kind, window, from, to);
        return test::buildsOf(*store) == before;
    }

    StoreHome home;
    std::unique_ptr<PelmoxDatabase> store;
};

TEST_F(EnergyHistoryCacheTest, BuildHoldsSeriesAndSummariesOfTheRange) {
    const auto snapshot = read(kProcesses, 3600, 0, 250);
    EXPECT_EQ(test::buildsOf(*store), 1u);
    ASSERT_EQ(snapshot.series.size(), 2u);
    EXPECT_EQ(snapshot.series.at("a").size(), 1u);
    ASSERT_EQ(snapshot.summaries.size(), 2u);
    EXPECT_EQ(snapshot.summaries.at("b").identifier, "b");
    EXPECT_DOUBLE_EQ(snapshot.summaries.at("a").energyWh, 1);

    // Same arguments, nothing written: the cached answer, with no aggregate query.
    EXPECT_EQ(read(kProcesses, 3600, 0, 250), snapshot);
    EXPECT_EQ(test::buildsOf(*store), 1u);
}

TEST_F(EnergyHistoryCacheTest, RangeTestsAgainstTheCachedRecords) {
    // Cached: [50, 250], first record 100, next record after it 300.
    struct Case {
        const char* name;
        double from, to;
        bool cached;
    };
    const Case cases[] = {
        {"same range", 50, 250, true},
        {"window slid, first record still inside", 90, 290, true},
        {"start exactly at the first record", 100, 250, true},
        {"start moved past the first record", 101, 250, false},
        {"start earlier than the cached one", 40, 250, false},
        {"end earlier than the cached one", 50, 240, false},
        {"end reached the next record", 60, 300, false},
    };
    double window = 1000;  // a key of its own per row
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        window += 1;
        read(kProcesses, window, 50, 250);
        EXPECT_EQ(answeredFromCache(kProcesses, window, row.from, row.to), row.cached);
        // A rebuild caches the new range.
        EXPECT_TRUE(answeredFromCache(kProcesses, window, row.from, row.to));
    }
}

TEST_F(EnergyHistoryCacheTest, SlidWindowAnswersWithTheEarlierSnapshotUnchanged) {
    const auto first = read(kProcesses, 3600, 50, 250);
    const auto slid = read(kProcesses, 3600, 90, 290);
    EXPECT_EQ(slid, first);
    EXPECT_EQ(test::buildsOf(*store), 1u);
}

TEST_F(EnergyHistoryCacheTest, RangeWithoutRecordsAnswersUntilTheNextRecord) {
    read(kProcesses, 60, 0, 50);  // no record: no first time, next record at 100
    EXPECT_TRUE(answeredFromCache(kProcesses, 60, 10, 99));
    EXPECT_FALSE(answeredFromCache(kProcesses, 60, 10, 100));
}

TEST_F(EnergyHistoryCacheTest, CommittedBatchRebuildsItsKindOnly) {
    read(kProcesses, 3600, 50, 250);
    read(kAgents, 3600, 50, 250);
    // A batch outside the range still moves the revision: the proof is gone.
    test::insertEnergy(*store, kProcesses, {energyRecord("late", 5000, 1)});
    EXPECT_TRUE(answeredFromCache(kAgents, 3600, 50, 250));
    EXPECT_FALSE(answeredFromCache(kProcesses, 3600, 50, 250));
    EXPECT_FALSE(answeredFromCache(kProcesses, 60, 50, 250));  // any window of the kind
    EXPECT_TRUE(answeredFromCache(kProcesses, 3600, 50, 250));

    test::insertEnergy(*store, kAgents, {});  // even an empty batch
    EXPECT_FALSE(answeredFromCache(kAgents, 3600, 50, 250));
}

TEST_F(EnergyHistoryCacheTest, CommitOfAnotherConnectionRebuilds) {
    read(kProcesses, 3600, 50, 250);
    {
        SqliteFile other(home.databaseFile());
        ASSERT_EQ(other.exec("INSERT INTO process_energy (timestamp, process_name, avg_cpu, "
                             "avg_watts, energy_wh) VALUES (1700000150, 'outsider', 1, 9, 50)"),
                  SQLITE_OK);
    }
    // Revision and range test both still pass; only the data version tells.
    const auto before = test::buildsOf(*store);
    const auto snapshot = read(kProcesses, 3600, 50, 250);
    EXPECT_EQ(test::buildsOf(*store), before + 1);
    EXPECT_TRUE(snapshot.summaries.contains("outsider"));
    EXPECT_TRUE(answeredFromCache(kProcesses, 3600, 50, 250));
}

TEST_F(EnergyHistoryCacheTest, ReversedRangeGivesEmptySnapshotAndCachesNothing) {
    EXPECT_EQ(read(kProcesses, 3600, 250, 50), EnergyHistorySnapshot{});
    EXPECT_EQ(test::buildsOf(*store), 0u);
    EXPECT_FALSE(answeredFromCache(kProcesses, 3600, 50, 250));
}

TEST_F(EnergyHistoryCacheTest, SeventeenthKeyEvictsTheEntryWithTheEarliestEnd) {
    // Windows 1…16 end at 1000 + window seconds: window 1 ends earliest.
    for (int window = 1; window <= 16; ++window) read(kProcesses, window, 0, 1000 + window);
    EXPECT_EQ(test::buildsOf(*store), 16u);

    // Rebuilding under a key already cached evicts nothing.
    read(kProcesses, 5, 0, 2000);
    for (int window = 1; window <= 16; ++window) {
        SCOPED_TRACE(window);
        const double end = window == 5 ? 2000 : 1000 + window;
        EXPECT_TRUE(answeredFromCache(kProcesses, window, 0, end));
    }

    read(kAgents, 99, 0, 5000);  // a 17th key
    EXPECT_FALSE(answeredFromCache(kProcesses, 1, 0, 1001));
    // That rebuild in turn evicted window 2, now the earliest end; the rest stayed.
    for (int window = 3; window <= 16; ++window) {
        SCOPED_TRACE(window);
        const double end = window == 5 ? 2000 : 1000 + window;
        EXPECT_TRUE(answeredFromCache(kProcesses, window, 0, end));
    }
    EXPECT_TRUE(answeredFromCache(kAgents, 99, 0, 5000));
}

TEST_F(EnergyHistoryCacheTest, WindowsAreKeyedByCaseAndPayload) {
    const WallTime day = at(0);
    store->energy().cachedEnergyHistory(kProcesses, EnergyHistoryWindow::day(day), at(0), at(250));
    store->energy().cachedEnergyHistory(kProcesses, EnergyHistoryWindow::rolling(0.0), at(0), at(250));
    EXPECT_EQ(test::buildsOf(*store), 2u);
    store->energy().cachedEnergyHistory(kProcesses, EnergyHistoryWindow::day(day), at(0), at(250));
    store->energy().cachedEnergyHistory(kProcesses, EnergyHistoryWindow::rolling(-0.0), at(0), at(250));
    EXPECT_EQ(test::buildsOf(*store), 2u);
}

TEST_F(EnergyHistoryCacheTest, PruningRebuildsEveryKeyOnce) {
    read(kProcesses, 3600, 50, 250);
    read(kAgents, 3600, 50, 250);
    // Default retention: nothing of the energy tables is deleted, yet the cache is emptied.
    store->maintenance().pruneOldData(0, 365, std::make_shared<VirtualClock>());
    EXPECT_FALSE(answeredFromCache(kProcesses, 3600, 50, 250));
    EXPECT_FALSE(answeredFromCache(kAgents, 3600, 50, 250));
    EXPECT_TRUE(answeredFromCache(kProcesses, 3600, 50, 250));
    EXPECT_TRUE(answeredFromCache(kAgents, 3600, 50, 250));
}

// Throws out of the log call that names `fragment`: an exception in the middle of queue work.
class ThrowingLogSink : public LogSink {
public:
    explicit ThrowingLogSink(std::string fragment) : fragment_(std::move(fragment)) {}
    void write(const LogEntry& entry) override {
        if (entry.message.find(fragment_) != std::string::npos) throw std::runtime_error("injected");
    }

private:
    std::string fragment_;
};

TEST_F(EnergyHistoryCacheTest, ExceptionDuringABuildLeavesNoTransactionOpen) {
    SqliteFile file(home.databaseFile());
    ASSERT_EQ(file.exec("DROP TABLE ai_agent_energy"), SQLITE_OK);
    auto sink = std::make_shared<ThrowingLogSink>("queryAIAgentEnergy top prepare");
    LogSystem::addSink(sink);
    EXPECT_EQ(read(kAgents, 3600, 0, 400), EnergyHistorySnapshot{});
    LogSystem::removeSink(sink);

    // The build's read transaction ended with it: the next batch commits, visible elsewhere.
    LogCapture capture;
    test::insertEnergy(*store, kProcesses, {energyRecord("later", 500, 1)});
    EXPECT_EQ(capture.count(LogLevel::error), 0u);
    EXPECT_EQ(file.integer("SELECT COUNT(*) FROM process_energy WHERE process_name = 'later'"), 1);
}

TEST(EnergyHistoryCacheStoreTest, StoreWithoutConnectionGivesEmptySnapshots) {
    StoreHome home;
    home.paths.dataHome.clear();
    auto store = home.open();
    EXPECT_EQ(store->energy().cachedEnergyHistory(kProcesses, EnergyHistoryWindow::rolling(60), at(0),
                                         at(60)),
              EnergyHistorySnapshot{});
    EXPECT_EQ(test::buildsOf(*store), 0u);
}

}  // namespace
}  // namespace pelmox
