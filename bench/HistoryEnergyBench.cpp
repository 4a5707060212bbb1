// The energy charts' reads over about 1,000,000 process rows, built afresh (cold) and answered
// from the energy-history cache (warm); the cold build over the last 30 and 365 days of a year
// of ten processes a minute; and a retention run that deletes 30 days out of a year. Times are
// wall-clock with the CPU time of the whole process: the store works on its own thread. Each
// store is waited for once before timing: its launch integrity check is no part of the reads.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/Paths.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/HistoryMaintenance.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

constexpr double kFirstRow = 1700000000;  // November 2023
constexpr int kProcesses = 50;
constexpr int kMinutes = 20'000;  // 50 rows a minute for ~13.9 days: 1,000,000 rows
constexpr int kMinutesPerBatch = 60;
constexpr double kDay = 86400;

void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const std::string& sql) {
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

fs::path makeTempDirectory() {
    char pattern[] = "/tmp/pelmox-energy-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

WallTime atSeconds(double seconds) { return dateFromUnixSeconds(seconds).value(); }

// A store holding a minute-by-minute flush of 50 processes, written through the store's own
// batch insert, one batch an hour.
class EnergyStore {
public:
    EnergyStore() : directory_(makeTempDirectory()) {
        store_ = std::make_unique<PelmoxDatabase>(Paths::underRoot(directory_), center_);
        for (int minute = 0; minute < kMinutes; minute += kMinutesPerBatch) {
            std::vector<TrackedEnergyRecord> batch;
            batch.reserve(kProcesses * kMinutesPerBatch);
            for (int m = minute; m < minute + kMinutesPerBatch && m < kMinutes; ++m) {
                for (int p = 0; p < kProcesses; ++p) batch.push_back(record(m, p));
            }
            store_->energy().insertProcessEnergy(std::move(batch));
        }
        store_->sync([] {});
    }
    ~EnergyStore() {
        store_.reset();
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    PelmoxDatabase& store() { return *store_; }
    WallTime end() const { return atSeconds(kFirstRow + (kMinutes - 1) * 60.0); }

private:
    static TrackedEnergyRecord record(int minute, int process) {
        TrackedEnergyRecord record;
        record.timestamp = atSeconds(kFirstRow + minute * 60.0);
        record.identifier = "process-" + std::to_string(process);
        record.averageCPU = process % 17;
        record.averageWatts = (process + 1) * 0.1 * (1.2 + std::sin(minute * 0.01 + process));
        record.peakWatts = record.averageWatts * 1.5;
        record.sampleCount = 12;
        record.observedDuration = minute % 97 == 0 ? 30 : 60;
        record.missingDuration = 60 - record.observedDuration;
        record.energyWh = record.averageWatts * record.observedDuration / 3600;
        record.coverageRatio = record.observedDuration / 60;
        record.quality = HistoricalValueQuality::estimated;
        record.source = std::string(kProcessEnergySource);
        return record;
    }

    fs::path directory_;
    NotificationCenter center_;
    std::unique_ptr<PelmoxDatabase> store_;
};

EnergyStore& energyStore() {
    static EnergyStore instance;
    return instance;
}

WallTime windowStart(WallTime end, std::int64_t hours) { return end - std::chrono::hours(hours); }

// A key never asked before in this process: every repetition and every run of a cold
// benchmark must build, so the counter outlives them all.
EnergyHistoryWindow freshWindow() {
    static double key = 0;
    key += 1;
    return EnergyHistoryWindow::rolling(key);
}

// Every iteration asks under a new key, so every call builds.
void BM_EnergyHistoryCold(benchmark::State& state) {
    auto& fixture = energyStore();
    const WallTime to = fixture.end();
    const WallTime from = windowStart(to, state.range(0));
    for (auto _ : state) {
        auto snapshot = fixture.store().energy().cachedEnergyHistory(EnergyHistoryKind::processes,
                                                            freshWindow(), from, to);
        benchmark::DoNotOptimize(snapshot);
    }
}
// The build runs on the store's queue: wall time, with the CPU time of the whole process.
BENCHMARK(BM_EnergyHistoryCold)
    ->Arg(24)
    ->Arg(24 * 7)
    ->Arg(24 * 14)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same key and range again: the freshness test and a copy of the cached answer.
void BM_EnergyHistoryWarm(benchmark::State& state) {
    auto& fixture = energyStore();
    const WallTime to = fixture.end();
    const WallTime from = windowStart(to, state.range(0));
    const auto window = EnergyHistoryWindow::rolling(-static_cast<double>(state.range(0)));
    const auto first =
        fixture.store().energy().cachedEnergyHistory(EnergyHistoryKind::processes, window, from, to);
    const auto builds = fixture.store().sync([&] { return fixture.store().energy().energyHistoryBuildCount(); });
    for (auto _ : state) {
        auto snapshot =
            fixture.store().energy().cachedEnergyHistory(EnergyHistoryKind::processes, window, from, to);
        benchmark::DoNotOptimize(snapshot);
    }
    if (fixture.store().sync([&] { return fixture.store().energy().energyHistoryBuildCount(); }) != builds) {
        state.SkipWithError("warm reads rebuilt");
    }
    state.counters["series"] = static_cast<double>(first.series.size());
    state.counters["summaries"] = static_cast<double>(first.summaries.size());
}
BENCHMARK(BM_EnergyHistoryWarm)
    ->Arg(24)
    ->Arg(24 * 7)
    ->Arg(24 * 14)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A year of process energy as the tracker flushes it: ten processes a minute (5,256,000 rows),
// written by SQL through a store's schema, so that whatever the store keeps beside the rows is
// kept up to date as they arrive.
class YearOfProcessEnergy {
public:
    static constexpr double kStart = 1700000000;
    static constexpr std::int64_t kMinutesInYear = 365 * 1440;

    YearOfProcessEnergy() : directory_(makeTempDirectory()) {
        const Paths paths = Paths::underRoot(directory_);
        { PelmoxDatabase schema(paths, center_); }
        sqlite3* db = nullptr;
        check(sqlite3_open(paths.databaseFile().c_str(), &db), db, "open year");
        exec(db, "PRAGMA journal_mode = WAL");
        exec(db, "BEGIN");
        exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(kMinutesInYear * 10 - 1) +
                     ") INSERT INTO process_energy (timestamp, process_name, avg_cpu, avg_watts, "
                     "peak_watts, sample_count, observed_duration_s, missing_duration_s, energy_wh, "
                     "coverage_ratio, quality, source) SELECT " + std::to_string(kStart) +
                     " + (i / 10) * 60.0, 'process-' || (i % 10), i % 17, 0.2 + (i % 10) * 0.3, "
                     "0.5 + (i % 10) * 0.4, 12, 60, 0, (0.2 + (i % 10) * 0.3) / 60.0, 1, "
                     "'estimated', 'cpu_package_apportionment' FROM n");
        exec(db, "COMMIT");
        sqlite3_close(db);
        store_ = std::make_unique<PelmoxDatabase>(paths, center_);
        store_->waitForQuickCheck();  // the launch's integrity check is no part of a build
    }
    ~YearOfProcessEnergy() {
        store_.reset();
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    PelmoxDatabase& store() { return *store_; }
    WallTime end() const { return atSeconds(kStart + (kMinutesInYear - 1) * 60.0); }

private:
    fs::path directory_;
    NotificationCenter center_;
    std::unique_ptr<PelmoxDatabase> store_;
};

YearOfProcessEnergy& yearOfProcessEnergy() {
    static YearOfProcessEnergy instance;
    return instance;
}

// The charts' cold build over the last 30 or 365 days of a year of rows: every iteration asks
// under a new key, so every call builds.
void BM_EnergyHistoryColdOfAYear(benchmark::State& state) {
    auto& fixture = yearOfProcessEnergy();
    const WallTime to = fixture.end();
    const WallTime from = to - std::chrono::hours(24 * state.range(0));
    std::size_t summaries = 0;
    const auto builds = fixture.store().sync([&] { return fixture.store().energy().energyHistoryBuildCount(); });
    for (auto _ : state) {
        auto snapshot = fixture.store().energy().cachedEnergyHistory(EnergyHistoryKind::processes,
                                                            freshWindow(), from, to);
        summaries = snapshot.summaries.size();
        benchmark::DoNotOptimize(snapshot);
    }
    const auto built =
        fixture.store().sync([&] { return fixture.store().energy().energyHistoryBuildCount(); }) - builds;
    if (built != static_cast<decltype(built)>(state.iterations())) {
        state.SkipWithError("a cold read was answered from the cache");
    }
    state.counters["summaries"] = static_cast<double>(summaries);
}
BENCHMARK(BM_EnergyHistoryColdOfAYear)
    ->Arg(30)
    ->Arg(365)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A year of history ending at kYearEnd: a sample a minute, ten process rows and one agent row
// every ten minutes, a session every four hours, capacity and collection rows hourly, a
// metrics row a day.
constexpr double kYearStart = 1700000000;
constexpr double kYearEnd = kYearStart + 365 * kDay;

std::string series(double step, const std::string& insertSelect) {
    const auto count = static_cast<std::int64_t>((kYearEnd - kYearStart) / step);
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(count - 1) + ") " + insertSelect + " FROM n";
}

std::string at(double step) {
    return "(" + std::to_string(static_cast<std::int64_t>(kYearStart)) + " + i * " +
           std::to_string(static_cast<std::int64_t>(step)) + ")";
}

class YearTemplate {
public:
    YearTemplate() : directory_(makeTempDirectory()) {
        const Paths paths = Paths::underRoot(directory_ / "template");
        {
            NotificationCenter center;
            PelmoxDatabase schema(paths, center);  // creates the current schema
        }
        sqlite3* db = nullptr;
        check(sqlite3_open(paths.databaseFile().c_str(), &db), db, "open template");
        exec(db, "BEGIN");
        exec(db, series(60, "INSERT INTO power_samples (timestamp, wattage, battery_pct) SELECT " +
                                at(60) + ", 7.5, i % 100"));
        exec(db, series(60, "INSERT INTO process_energy (timestamp, process_name, avg_cpu, "
                            "avg_watts, energy_wh) SELECT " + at(60) +
                            ", 'process-' || (i % 10), 5, 1.5, 0.025"));
        exec(db, series(600, "INSERT INTO ai_agent_energy (timestamp, agent_id, avg_cpu, "
                             "avg_watts, energy_wh) SELECT " + at(600) + ", 'agent', 20, 3, 0.5"));
        exec(db, series(14400, "INSERT INTO sessions (id, start_time, end_time) SELECT 's' || i, " +
                                   at(14400) + ", " + at(14400) + " + 14000"));
        exec(db, series(3600, "INSERT INTO capacity_log (timestamp, nominal_capacity_mah, "
                              "design_capacity_mah) SELECT " + at(3600) +
                              ", 4800, CASE WHEN i % 50 = 0 THEN NULL ELSE 5000 END"));
        exec(db, series(3600, "INSERT INTO collection_intervals (start_time, end_time, status) "
                              "SELECT " + at(3600) + ", " + at(3600) + " + 3600, 'collected'"));
        exec(db, series(kDay, "INSERT INTO daily_battery_metrics (day_key, day_start) SELECT "
                              "'day-' || i, " + at(kDay)));
        exec(db, "COMMIT");
        sqlite3_close(db);  // the last connection: the log is folded into the file
        file_ = paths.databaseFile();
    }
    ~YearTemplate() {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    const fs::path& file() const { return file_; }
    fs::path runRoot() const { return directory_ / "run"; }

private:
    fs::path directory_;
    fs::path file_;
};

const YearTemplate& yearTemplate() {
    static const YearTemplate instance;
    return instance;
}

std::int64_t count(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::int64_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Retention of 335 days over a year of data: the oldest 30 days go, then the log is truncated.
void BM_PruneThirtyDaysOfAYear(benchmark::State& state) {
    const auto& source = yearTemplate();
    const Paths paths = Paths::underRoot(source.runRoot());
    const auto clock = std::make_shared<VirtualClock>(atSeconds(kYearEnd));
    NotificationCenter center;
    std::int64_t deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(source.runRoot());
        fs::create_directories(paths.userDataDir());
        fs::copy_file(source.file(), paths.databaseFile());
        auto store = std::make_unique<PelmoxDatabase>(paths, center);
        store->waitForQuickCheck();  // the launch's integrity check is no part of the run
        const auto before = count(paths.databaseFile(), "SELECT COUNT(*) FROM power_samples");
        state.ResumeTiming();

        store->maintenance().pruneOldData(335, 365, clock);
        store->sync([] {});

        state.PauseTiming();
        deleted = before - count(paths.databaseFile(), "SELECT COUNT(*) FROM power_samples");
        if (deleted != 30 * 1440) state.SkipWithError("unexpected number of samples deleted");
        store.reset();
        state.ResumeTiming();
    }
    state.counters["samples_deleted"] = static_cast<double>(deleted);
}
BENCHMARK(BM_PruneThirtyDaysOfAYear)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
