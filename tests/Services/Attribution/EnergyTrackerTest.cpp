/*
 * Runs the energy trackers from end to end: rows set by the test pass through a sampler, are
 * integrated on a serial queue and are flushed into a SQLite file that the test reads back. Moving
 * the virtual clock fires timer ticks on one queue, and the samples they ask for run on another,
 * so a test has to drain both before it looks at results. recentHistory() shows the series held in
 * memory, stored() the rows on disk. The process tracker adds an "Other" row for package power its
 * processes do not explain; the agent tracker adds none.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/Paths.h"
#include "Platform/Gate.h"
#include "Services/Attribution/AIAgentEnergyTracker.h"
#include "Services/Attribution/ProcessEnergyTracker.h"
#include "Services/Attribution/TopProcessesService.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// One energy row as stored.
struct StoredRow {
    // Read from agent_id or process_name, depending on the table.
    std::string identifier;
    double averageWatts = 0;
    std::int64_t sampleCount = 0;
    double observed = 0;
    double energyWh = 0;
    double coverage = 0;
    std::string quality;
    std::string source;
};

// Trackers over a sampler whose rows the test sets, on a virtual clock, flushing into a real
// history file in a temp dir.
class EnergyTrackerTest : public ::testing::Test {
  protected:
    // Replaces both lists, so leaving out the agents clears them. The lock is needed because the
    // sampler's callback may copy the snapshot on a queue thread at the same time.
    void setRows(std::vector<TopProcess> top, std::vector<AIAgentUsage> agents = {}) {
        std::lock_guard lock(mutex);
        snapshot.top = std::move(top);
        snapshot.agents = std::move(agents);
    }

    static TopProcess row(const std::string& name, double watts, double cpu = 10) {
        TopProcess process;
        process.name = name;
        process.cpuUsage = cpu;
        process.estimatedWatts = watts;
        return process;
    }

    // Moves the clock a second at a time, letting each sample finish before time moves on, as
    // samples read the clock when they run.
    void advance(Duration by) {
        // The body runs once even for a zero duration, so advance(0s) drains the queues without
        // moving time.
        do {
            const Duration step = std::min<Duration>(by, 1s);
            clock->advance(step);
            // The order matters: a tick on the timer queue puts its sample on the other queue, so
            // syncing that one first could miss the sample.
            timerQueue->sync([] {});
            queue->sync([] {});
            by -= step;
        } while (by > Duration::zero());
    }

    std::vector<StoredRow> stored(const char* table) {
        database->sync([] {});  // the flush's insert is queued
        sqlite3* db = nullptr;
        // A second, read-only connection, so rows count only once they have reached the file.
        EXPECT_EQ(sqlite3_open_v2(Paths::underRoot(dir.path()).databaseFile().c_str(), &db,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);  // the store's integrity check may hold the file briefly
        const std::string identifier = std::string(table) == "ai_agent_energy" ? "agent_id" : "process_name";
        // The table name is pasted into the SQL, so callers pass only fixed names. Sorting by the
        // first column is bytewise, which puts "Other" before "cc1"; the tests index rows by that
        // order.
        const std::string sql = "SELECT " + identifier +
                                ", avg_watts, sample_count, observed_duration_s, energy_wh, "
                                "coverage_ratio, quality, source FROM " + table + " ORDER BY 1";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        std::vector<StoredRow> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [&](int column) {
                // Copied at once, because SQLite's text pointer does not survive the next step or
                // the finalize.
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            };
            rows.push_back(StoredRow{text(0), sqlite3_column_double(statement, 1),
                                     sqlite3_column_int64(statement, 2),
                                     sqlite3_column_double(statement, 3),
                                     sqlite3_column_double(statement, 4),
                                     sqlite3_column_double(statement, 5), text(6), text(7)});
        }
        // The statement has to go first, as sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // Declared first and therefore destroyed last, after the database that keeps its file here.
    test::TempDir dir;
    NotificationCenter notifications;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("test.energy", clock);
    std::shared_ptr<SerialQueue> timerQueue = std::make_shared<SerialQueue>("test.timer", clock);
    std::shared_ptr<PelmoxDatabase> database =
        std::make_shared<PelmoxDatabase>(Paths::underRoot(dir.path()), notifications);
    // The mutex and snapshot stand before the sampler because its callback uses both, so they also
    // outlive it.
    std::mutex mutex;
    TopProcessesService::Snapshot snapshot;
    std::shared_ptr<TopProcessesService> sampler =
        std::make_shared<TopProcessesService>(nullptr, clock, [this](int) {
            // Returns a copy made under the lock, so a running sample is not affected by a later
            // setRows().
            std::lock_guard lock(mutex);
            return snapshot;
        });
    std::shared_ptr<ProcessEnergyTracker> processes =
        std::make_shared<ProcessEnergyTracker>(EnergyTracker::Environment{queue, clock, timerQueue}, sampler);
};

TEST_F(EnergyTrackerTest, FlushAfterAMinuteWritesOneRowPerName) {
    sampler->updateCPUPackageWatts(10.0);
    setRows({row("cc1", 2), row("ld", 4)});
    processes->start(10, database);
    for (int tick = 1; tick <= 6; ++tick) {
        // Samples fall at 10, 20 and so on to 60 s. ld is in the first three only, so it counts
        // two; cc1 is in all six, which gives five intervals or 50 s.
        if (tick == 4) setRows({row("cc1", 4)});
        advance(10s);
    }
    const auto rows = stored("process_energy");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].identifier, "Other");
    EXPECT_EQ(rows[0].source, "cpu_package_unattributed");
    EXPECT_DOUBLE_EQ(rows[0].coverage, 1);
    EXPECT_EQ(rows[1].identifier, "cc1");
    EXPECT_EQ(rows[1].sampleCount, 5) << "the first of six samples only records";
    EXPECT_DOUBLE_EQ(rows[1].observed, 50);
    EXPECT_EQ(rows[1].quality, "estimated");
    EXPECT_EQ(rows[1].source, "cpu_package_apportionment");
    for (const auto& row : rows) {
        EXPECT_NEAR(row.averageWatts * row.observed / 3600, row.energyWh, 1e-12) << row.identifier;
    }
    EXPECT_EQ(rows[2].identifier, "ld");
    EXPECT_EQ(rows[2].sampleCount, 2);
}

TEST_F(EnergyTrackerTest, OtherRowCarriesWhatTheListedProcessesDoNot) {
    sampler->updateCPUPackageWatts(10.0);
    setRows({row("a", 1), row("b", 2), row("c", 3)});
    // An hour's interval keeps the timer out of this test; the samples are taken by hand.
    processes->start(3600, database);
    processes->sample();
    advance(10s);
    processes->sample();
    // Moves no time, but makes sure that the second sample is finished before the flush.
    advance(0s);
    processes->flush();
    auto rows = stored("process_energy");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].identifier, "Other");
    // 10 W for the package less 1 + 2 + 3 W listed leaves 4 W. The listed 6 W of 10 W also give
    // the coverage of 0.6 below.
    EXPECT_DOUBLE_EQ(rows[0].averageWatts, 4);
    EXPECT_DOUBLE_EQ(rows[1].coverage, 0.6);

    // Within a tenth of a milliwatt of the package: no "Other" row.
    setRows({row("a", 9.99995)});
    advance(10s);
    processes->sample();
    advance(0s);
    // The remainder is 0.00005 W, under the 0.0001 W limit. "Other" is therefore absent from the
    // sample, and its series ends in a 0 W point like that of a process that has gone.
    EXPECT_EQ(processes->recentHistory().at("Other").back().second, 0.0);
}

TEST_F(EnergyTrackerTest, NoPackageReadingMeansNoWatts) {
    TopProcess unpowered = row("cc1", 0);
    // Absent watts differ from 0 W: the row is left out instead of starting a series at zero.
    unpowered.estimatedWatts.reset();
    setRows({unpowered});
    processes->sample();
    advance(0s);
    EXPECT_TRUE(processes->recentHistory().empty());
}

TEST_F(EnergyTrackerTest, StartKeepsATimerOfTheSameIntervalAndUpdateReplacesIt) {
    sampler->updateCPUPackageWatts(1.0);
    setRows({row("cc1", 1)});
    // The name must have been sampled before this is called, since at() throws for an unknown key.
    const auto lastPoint = [this] { return processes->recentHistory().at("cc1").back().first; };
    const WallTime start = clock->now();
    processes->start(10, database);
    advance(5s);
    // Called halfway through the interval: a restarted timer would sample at 15 s, the kept one
    // does at 10 s.
    processes->start(10, database);
    advance(5s);
    EXPECT_EQ(lastPoint(), start + 10s) << "the running timer was kept";
    advance(5s);
    // Called at 15 s. Even an equal interval replaces the timer here, so the next sample comes at
    // 25 s and not at 20 s.
    processes->updateInterval(10);
    advance(5s);
    EXPECT_EQ(lastPoint(), start + 10s) << "a new timer starts a new interval";
    advance(5s);
    EXPECT_EQ(lastPoint(), start + 25s);

    // Zero and infinity are both turned down, and the timer already running goes on.
    processes->start(0, database);
    processes->start(std::numeric_limits<double>::infinity(), database);
    EXPECT_TRUE(processes->isRunning()) << "invalid intervals are refused";
    processes->stop();
    EXPECT_FALSE(processes->isRunning());
    // Three intervals pass without a new point, which shows that the timer itself has stopped.
    advance(30s);
    EXPECT_EQ(lastPoint(), start + 25s);
}

TEST_F(EnergyTrackerTest, ShorterIntervalBringsDenserPointsAndOldOnesGo) {
    sampler->updateCPUPackageWatts(1.0);
    setRows({row("cc1", 1)});
    processes->start(10, database);
    advance(600s);
    processes->updateInterval(5);
    // The run now spans 720 s, longer than the 660 s kept, so the earliest points must have been
    // pruned.
    advance(120s);
    const auto series = processes->recentHistory().at("cc1");
    EXPECT_EQ(series.back().first - series[series.size() - 2].first, 5s);
    // At 720 s this bound is 30 s after the start: 660 s of history plus up to 30 s until the next
    // pruning.
    EXPECT_GE(series.front().first, clock->now() - 660s - 30s);
}

TEST_F(EnergyTrackerTest, WithoutADatabaseTheTotalsAreDropped) {
    sampler->updateCPUPackageWatts(1.0);
    setRows({row("cc1", 1)});
    processes->start(10, database);
    advance(30s);
    // Another root means another file, so nothing meant for this database can show up in the rows
    // read below.
    auto gone = std::make_shared<PelmoxDatabase>(Paths::underRoot(dir.path() / "other"), notifications);
    processes->start(10, gone);
    // The test gives up its own reference before the flush.
    gone.reset();
    processes->flush();
    processes->start(10, database);
    advance(10s);
    processes->flush();
    const auto rows = stored("process_energy");
    ASSERT_EQ(rows.size(), 1u);
    // Samples at 10, 20 and 30 s had built up 20 s, which went with the lost flush. The previous
    // sample stayed, so the one at 40 s adds exactly 10 s.
    EXPECT_DOUBLE_EQ(rows[0].observed, 10) << "only the interval after the lost flush";
}

TEST_F(EnergyTrackerTest, AgentTrackerWritesAgentRowsWithoutAnOtherRow) {
    auto agents = std::make_shared<AIAgentEnergyTracker>(EnergyTracker::Environment{queue, clock, timerQueue}, sampler);
    sampler->updateCPUPackageWatts(10.0);
    // codex has no watts and so gets no row, although it is listed with CPU use.
    setRows({}, {AIAgentUsage{"claude-code", 30, 3.0, 2}, AIAgentUsage{"ollama", 10, 1.0, 1},
                 AIAgentUsage{"codex", 5, std::nullopt, 1}});
    agents->start(10, database);
    advance(60s);
    const auto rows = stored("ai_agent_energy");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].identifier, "claude-code");
    EXPECT_DOUBLE_EQ(rows[0].averageWatts, 3);
    // Coverage belongs to the whole sample: (3 + 1) W of 10 W gives 0.4 for both agents.
    EXPECT_DOUBLE_EQ(rows[0].coverage, 0.4);
    EXPECT_EQ(rows[0].source, "cpu_package_ai_apportionment");
    EXPECT_EQ(rows[1].identifier, "ollama");
    EXPECT_DOUBLE_EQ(rows[1].coverage, 0.4);
    EXPECT_TRUE(stored("process_energy").empty());
}

// Ticks that come while a sample waits behind a slow one are dropped, not piled up.
TEST_F(EnergyTrackerTest, TicksDoNotPileUpBehindASlowSample) {
    sampler->updateCPUPackageWatts(1.0);
    setRows({row("cc1", 1)});
    processes->start(1, database);
    advance(1s);
    test::Gate slow;
    // Holds the energy queue until the gate opens. The gate is captured by reference, so the queue
    // has to be drained before this test returns.
    queue->async([&slow] { EXPECT_TRUE(slow.wait()); });
    for (int i = 0; i < 5; ++i) {
        // The fixture's advance() cannot be used here: it would wait for the energy queue, which
        // stays blocked until the gate opens below.
        clock->advance(1s);
        timerQueue->sync([] {});
    }
    slow.open();
    queue->sync([] {});
    // One point is from the sample before the gate, the other from the single sample that stood in
    // for all five ticks.
    EXPECT_EQ(processes->recentHistory().at("cc1").size(), 2u) << "one sample for five ticks";
    // A further tick is accepted again, so the pending mark was cleared once the waiting sample
    // had run.
    advance(1s);
    EXPECT_EQ(processes->recentHistory().at("cc1").size(), 3u);
}

// Flushes, series copies and package-power updates from other threads while samples run.
TEST_F(EnergyTrackerTest, CallsFromOtherThreadsMeetSamplesSafely) {
    auto agents = std::make_shared<AIAgentEnergyTracker>(EnergyTracker::Environment{queue, clock, timerQueue}, sampler);
    setRows({row("cc1", 1), row("ld", 2)}, {AIAgentUsage{"codex", 30, 1.0, 1}});
    processes->start(1, database);
    agents->start(1, database);
    // Changes the package power while samples may be reading it. The values alternate so that
    // updates keep making a difference.
    std::thread power([this] {
        for (int i = 0; i < 200; ++i) sampler->updateCPUPackageWatts(i % 2 ? 5.0 : 4.0);
    });
    for (int i = 0; i < 100; ++i) {
        clock->advance(1s);  // samples run on the queue meanwhile
        processes->flush();
        // Only codex is listed and agents have no "Other" row, so there is one series at most, or
        // none before the first sample has run.
        EXPECT_LE(agents->recentHistory().size(), 1u);
    }
    // Joined before the fixture goes away, as the thread uses its sampler.
    power.join();
    // The loop did not wait for its last ticks, so they are drained here, again timer queue first.
    timerQueue->sync([] {});
    queue->sync([] {});
    advance(1s);
    processes->stop();
    agents->stop();
    processes->flush();
    EXPECT_FALSE(stored("process_energy").empty());
}

}  // namespace
}  // namespace pelmox
