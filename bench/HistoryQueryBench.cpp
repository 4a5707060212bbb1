// Reading 30 days of 30-second samples (86,400 rows) through the history store, thinned for a
// chart, side by side with a bare prepared SELECT of the same rows through the SQLite C API; a
// year of samples (1,051,200 rows) the same way, with the peak memory that the read needs; one
// sample insert end to end, beside the bare statements it runs; and the coverage of the same
// 30 days beside a bare read of the rows it looks at. Times are wall-clock with the CPU time of
// the whole process (the store works on its own thread); compare the medians. The insert
// without the queue hops, and the bare statements under it, are in HistoryInsertBench.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "HeapCounter.h"
#include "Models/UnixTime.h"
#include "Platform/Paths.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSampleCount = 30 * 24 * 120;  // 30 days every 30 s
constexpr double kFirstSample = 1700000000;            // November 2023
constexpr double kLastSample = kFirstSample + 30.0 * (kSampleCount - 1);
constexpr std::int64_t kChartPoints = 240;

// The store's own sample query, read column by column without building records.
constexpr const char* kBareSql =
    "SELECT 0, timestamp, wattage, battery_pct, ecpu_w, pcpu_w, gpu_w, ane_w, dram_w, "
    "system_load_w, power_in_w, wall_power_w, thermal_state, is_charging, external_connected, "
    "temperature_c, observed_duration_s, component_quality, system_power_quality, "
    "wall_estimate_quality, component_rejection_reason, system_total_w, battery_rail_w, dc_in_w, "
    "thunderbolt_left_w, thunderbolt_right_w, pd_brightness_w FROM power_samples "
    "WHERE timestamp BETWEEN ? AND ? ORDER BY timestamp ASC";

void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Alternating charging and draining with component readings and a temperature, as the power
// monitor records them.
PowerSample benchSample(std::int64_t i) {
    const double t = kFirstSample + 30.0 * static_cast<double>(i);
    const bool charging = (i / 240) % 3 == 0;
    const double load = 4 + 6 * std::fabs(std::sin(static_cast<double>(i) * 0.01));
    PowerSample sample;
    sample.timestamp = dateFromUnixSeconds(t).value();
    sample.wattage = charging ? 30 - load : -load;
    sample.batteryPct = static_cast<double>(20 + i % 80);
    sample.ecpuW = load * 0.1;
    sample.pcpuW = load * 0.4;
    sample.gpuW = load * 0.2;
    sample.aneW = 0;
    sample.dramW = load * 0.05;
    sample.systemLoadW = load;
    if (charging) {
        sample.powerInW = 30;
        sample.wallPowerW = 33;
    }
    sample.isCharging = charging;
    sample.externalConnected = charging;
    sample.temperatureC = 28 + load;
    sample.observedDurationS = 30;
    sample.componentQuality = HistoricalValueQuality::measured;
    sample.systemPowerQuality = HistoricalValueQuality::measured;
    sample.wallEstimateQuality =
        charging ? HistoricalValueQuality::legacy : HistoricalValueQuality::unavailable;
    sample.systemTotalW = load + 1;
    sample.batteryRailW = sample.wattage;
    return sample;
}

class BenchHome {
public:
    BenchHome() {
        char pattern[] = "/tmp/pelmox-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        paths_ = Paths::underRoot(root_);
    }
    ~BenchHome() {
        store_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    PelmoxDatabase& open() {
        store_ = std::make_unique<PelmoxDatabase>(paths_, center_);
        return *store_;
    }
    PelmoxDatabase& store() { return *store_; }
    const Paths& paths() const { return paths_; }

private:
    fs::path root_;
    Paths paths_;
    NotificationCenter center_;
    std::unique_ptr<PelmoxDatabase> store_;
};

// 30 days of samples written through the store, with an hour of recorded sleep each night.
BenchHome& thirtyDays() {
    static BenchHome home;
    static const bool filled = [] {
        PelmoxDatabase& store = home.open();
        for (std::int64_t i = 0; i < kSampleCount; ++i) store.insertPowerSample(benchSample(i));
        for (int day = 0; day < 30; ++day) {
            const double night = kFirstSample + 86400.0 * day + 3600;
            store.insertCollectionInterval(dateFromUnixSeconds(night).value(),
                                           dateFromUnixSeconds(night + 3600).value(),
                                           CollectionIntervalStatus::sleep, "NSWorkspace sleep/wake");
        }
        store.sync([] {});
        if (store.databaseInfo().sampleCount != kSampleCount) throw std::runtime_error("not filled");
        return true;
    }();
    (void)filled;
    return home;
}

void BM_QueryPowerSamples30Days(benchmark::State& state) {
    PelmoxDatabase& store = thirtyDays().store();
    const WallTime from = dateFromUnixSeconds(kFirstSample).value();
    const WallTime to = dateFromUnixSeconds(kLastSample).value();
    const std::int64_t maxPoints = state.range(0);
    for (auto _ : state) {
        auto samples = store.queryPowerSamples(from, to, maxPoints);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_QueryPowerSamples30Days)
    ->Arg(kChartPoints)
    ->Arg(std::numeric_limits<std::int64_t>::max())
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Steps the sample rows of [from, to] and reads every column, as the store's decoding does,
// without records.
void bareSelect(benchmark::State& state, const BenchHome& home, double from, double to,
                std::int64_t expectedRows) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(home.paths().databaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
          db, "open");
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, kBareSql, -1, &statement, nullptr), db, "prepare");
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_reset(statement);
        sqlite3_bind_double(statement, 1, from);
        sqlite3_bind_double(statement, 2, to);
        double sum = 0;
        std::size_t textBytes = 0;
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 1; column < 27; ++column) {
                if (column >= 17 && column <= 20) {
                    const unsigned char* text = sqlite3_column_text(statement, column);
                    if (text != nullptr) textBytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
                } else if (sqlite3_column_type(statement, column) != SQLITE_NULL) {
                    sum += sqlite3_column_double(statement, column);
                }
            }
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(textBytes);
    }
    if (rows != expectedRows) state.SkipWithError("wrong row count");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void BM_BarePreparedSelect30Days(benchmark::State& state) {
    bareSelect(state, thirtyDays(), kFirstSample, kLastSample, kSampleCount);
}
BENCHMARK(BM_BarePreparedSelect30Days)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HistoricalCoverage30Days(benchmark::State& state) {
    PelmoxDatabase& store = thirtyDays().store();
    const WallTime from = dateFromUnixSeconds(kFirstSample).value();
    const WallTime to = dateFromUnixSeconds(kFirstSample + 30 * 86400.0).value();
    for (auto _ : state) {
        auto coverage = store.historicalCoverage(from, to);
        benchmark::DoNotOptimize(coverage);
    }
}
BENCHMARK(BM_HistoricalCoverage30Days)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The rows and columns the coverage looks at, stepped without any arithmetic.
void BM_BareCoverageRead30Days(benchmark::State& state) {
    thirtyDays();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(thirtyDays().paths().databaseFile().c_str(), &db, SQLITE_OPEN_READONLY,
                          nullptr),
          db, "open");
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT timestamp, observed_duration_s, component_quality, "
                             "system_power_quality, wall_estimate_quality FROM power_samples "
                             "WHERE timestamp BETWEEN ? AND ? ORDER BY timestamp",
                             -1, &statement, nullptr),
          db, "prepare");
    for (auto _ : state) {
        sqlite3_reset(statement);
        sqlite3_bind_double(statement, 1, kFirstSample);
        sqlite3_bind_double(statement, 2, kFirstSample + 30 * 86400.0);
        double sum = 0;
        std::size_t textBytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            sum += sqlite3_column_double(statement, 0) + sqlite3_column_double(statement, 1);
            for (int column = 2; column < 5; ++column) {
                if (sqlite3_column_text(statement, column) != nullptr)
                    textBytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(textBytes);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(BM_BareCoverageRead30Days)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// --- A year of samples every 30 s, every column filled, written by SQL in one transaction.

constexpr std::int64_t kYearCount = 365 * 24 * 120;
constexpr double kYearLast = kFirstSample + 30.0 * (kYearCount - 1);

BenchHome& aYear() {
    static BenchHome home;
    static const bool filled = [] {
        home.open();
        sqlite3* db = nullptr;
        check(sqlite3_open(home.paths().databaseFile().c_str(), &db), db, "open year");
        check(sqlite3_exec(
                  db,
                  ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kYearCount - 1) +
                   ") INSERT INTO power_samples (timestamp, wattage, battery_pct, ecpu_w, pcpu_w, "
                   "gpu_w, ane_w, dram_w, system_load_w, power_in_w, wall_power_w, thermal_state, "
                   "is_charging, external_connected, temperature_c, observed_duration_s, "
                   "component_quality, system_power_quality, wall_estimate_quality, system_total_w, "
                   "battery_rail_w, dc_in_w, thunderbolt_left_w, thunderbolt_right_w, "
                   "pd_brightness_w) SELECT " +
                   std::to_string(kFirstSample) +
                   " + 30.0 * i, CASE WHEN (i / 240) % 3 = 0 THEN 20 - i % 7 ELSE -4 - i % 9 END, "
                   "20 + i % 80, 0.4 + (i % 5) * 0.1, 1.6 + (i % 7) * 0.2, 0.8 + (i % 3) * 0.3, 0, "
                   "0.2, 5 + i % 11, CASE WHEN (i / 240) % 3 = 0 THEN 30 END, "
                   "CASE WHEN (i / 240) % 3 = 0 THEN 33 END, 0, (i / 240) % 3 = 0, "
                   "(i / 240) % 3 = 0, 30 + (i % 50) * 0.1, 30, 'measured', 'measured', "
                   "CASE WHEN (i / 240) % 3 = 0 THEN 'legacy' ELSE 'unavailable' END, 6 + i % 11, "
                   "-4 - i % 9, 0, 0.5, 0, 1.5 FROM n")
                      .c_str(),
                  nullptr, nullptr, nullptr),
              db, "fill year");
        sqlite3_close(db);
        if (home.store().databaseInfo().sampleCount != kYearCount) throw std::runtime_error("year");
        return true;
    }();
    (void)filled;
    return home;
}

// The heap that the read needs beyond what was allocated when it started, and SQLite's own.
void BM_QueryPowerSamplesYear(benchmark::State& state) {
    PelmoxDatabase& store = aYear().store();
    const WallTime from = dateFromUnixSeconds(kFirstSample).value();
    const WallTime to = dateFromUnixSeconds(kYearLast).value();
    std::int64_t peak = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        sqlite3_memory_highwater(1);
        peak = std::max(peak, bench::peakHeapOf([&] {
            auto samples = store.queryPowerSamples(from, to, kChartPoints);
            points = samples.size();
            benchmark::DoNotOptimize(samples.data());
        }));
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["sqlite_peak_MiB"] = static_cast<double>(sqlite3_memory_highwater(0)) / (1 << 20);
}
BENCHMARK(BM_QueryPowerSamplesYear)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_BarePreparedSelectYear(benchmark::State& state) {
    bareSelect(state, aYear(), kFirstSample, kYearLast, kYearCount);
}
BENCHMARK(BM_BarePreparedSelectYear)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// One sample, with its day upsert, from the call until it is committed: the queue hop both
// ways is included.
void BM_InsertPowerSample(benchmark::State& state) {
    BenchHome home;
    PelmoxDatabase& store = home.open();
    std::int64_t i = 0;
    for (auto _ : state) {
        store.insertPowerSample(benchSample(i++));
        store.sync([] {});
    }
}
BENCHMARK(BM_InsertPowerSample)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same writes queued back to back and waited for once per 100: the statement work per
// sample without the two thread hand-offs of a lone write.
void BM_InsertPowerSampleQueued(benchmark::State& state) {
    BenchHome home;
    PelmoxDatabase& store = home.open();
    std::int64_t i = 0;
    for (auto _ : state) {
        store.insertPowerSample(benchSample(i++));
        if (i % 100 == 0) store.sync([] {});
    }
    store.sync([] {});
}
BENCHMARK(BM_InsertPowerSampleQueued)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
