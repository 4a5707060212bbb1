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
#include "HistoryBenchHomes.h"
#include "Models/History/UnixTime.h"
#include "Platform/Files/Paths.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "SqliteHeapCounter.h"

namespace pelmox {
namespace {


using namespace bench;

constexpr std::int64_t kChartPoints = 240;

// The store's own sample query, read column by column without building records.
constexpr const char* kBareSql =
    "SELECT 0, timestamp, wattage, battery_pct, ecpu_w, pcpu_w, gpu_w, ane_w, dram_w, "
    "system_load_w, power_in_w, wall_power_w, thermal_state, is_charging, external_connected, "
    "temperature_c, observed_duration_s, component_quality, system_power_quality, "
    "wall_estimate_quality, component_rejection_reason, system_total_w, battery_rail_w, dc_in_w, "
    "thunderbolt_left_w, thunderbolt_right_w, pd_brightness_w FROM power_samples "
    "WHERE timestamp BETWEEN ? AND ? ORDER BY timestamp ASC";

void BM_QueryPowerSamples30Days(benchmark::State& state) {
    PelmoxDatabase& store = thirtyDays().store();
    const WallTime from = dateFromUnixSeconds(kFirstSample).value();
    const WallTime to = dateFromUnixSeconds(kLastSample).value();
    const std::int64_t maxPoints = state.range(0);
    for (auto _ : state) {
        auto samples = store.samples().queryPowerSamples(from, to, maxPoints);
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
        auto coverage = store.coverage().historicalCoverage(from, to);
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

// The heap that the read needs beyond what was allocated when it started, and SQLite's own.
void BM_QueryPowerSamplesYear(benchmark::State& state) {
    PelmoxDatabase& store = aYear().store();
    const WallTime from = dateFromUnixSeconds(kFirstSample).value();
    const WallTime to = dateFromUnixSeconds(kYearLast).value();
    std::int64_t peak = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        bench::resetSqliteHeapPeak();
        peak = std::max(peak, bench::peakHeapOf([&] {
            auto samples = store.samples().queryPowerSamples(from, to, kChartPoints);
            points = samples.size();
            benchmark::DoNotOptimize(samples.data());
        }));
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["sqlite_peak_MiB"] = static_cast<double>(bench::sqliteHeapPeakBytes()) / (1 << 20);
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
        store.samples().insertPowerSample(benchSample(i++));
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
        store.samples().insertPowerSample(benchSample(i++));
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
