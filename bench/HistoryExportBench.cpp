// Exporting 30 days of power samples as CSV and as JSON, with the peak heap that each export
// needs beyond what was allocated when it started. Samples every 30 s (the recording cadence,
// 86,400 rows) and every 10 s (259,200 rows); if memory stays flat between the two, it does
// not grow with the number of rows. Then the settings' "All": every series as CSV from 1970 on
// two days and on a year of samples every 30 s (1,051,200 rows).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "HeapCounter.h"
#include "Models/History/UnixTime.h"
#include "Platform/Files/Paths.h"
#include "Services/History/HistoryExporter.h"
#include "Services/History/PelmoxDatabase.h"
#include "SqliteHeapCounter.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

constexpr double kFrom = 1714521600;  // 2024-05-01T00:00:00Z
constexpr double kDays = 30;

// SQLITE_DONE and SQLITE_ROW count as success, so the same helper serves open, exec, prepare and
// step. For other codes the exception carries the connection's last error text.
void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Every column filled, as a recent build records them.
void insertSamples(const fs::path& file, int intervalSeconds, double days) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    // One transaction holds all the rows. Without it each INSERT would commit by itself, and
    // filling a store with hundreds of thousands of rows would take far longer.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO power_samples (timestamp, wattage, battery_pct, ecpu_w, pcpu_w, gpu_w, ane_w, "
              "dram_w, system_load_w, power_in_w, wall_power_w, thermal_state, is_charging, "
              "external_connected, temperature_c, observed_duration_s, component_quality, "
              "system_power_quality, wall_estimate_quality, component_rejection_reason, system_total_w, "
              "battery_rail_w, dc_in_w, thunderbolt_left_w, thunderbolt_right_w, pd_brightness_w) VALUES "
              "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 'measured', 'measured', 'estimated', NULL, "
              "?, ?, ?, ?, ?, ?)",
              -1, &insert, nullptr),
          db, "prepare");
    // 30 days at 30 s give 30 * 86400 / 30 = 86,400 rows, and at 10 s 259,200. A fraction of a row
    // is cut off.
    const auto count = static_cast<std::int64_t>(days * 86400 / intervalSeconds);
    for (std::int64_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i);
        // Blocks of 240 samples, the first of every three charging: rows 0 to 239 charge, rows 240
        // to 719 run on battery. At 30 s that is two hours on the charger and four off it.
        const bool charging = (i / 240) % 3 == 0;
        // `p` walks the 21 placeholders in the order of the column list. Literals such as
        // 'measured' take no number, so a new bound column needs its bind at the matching place
        // here.
        int p = 1;
        sqlite3_bind_double(insert, p++, kFrom + x * intervalSeconds);
        // Positive while charging (20 to 24.44), negative on battery (-6 to -12.56). The
        // remainders used for the columns have different periods, so the rows vary and the
        // exported numbers differ in length.
        sqlite3_bind_double(insert, p++, charging ? 20.0 + (i % 13) * 0.37 : -(6.0 + (i % 17) * 0.41));
        sqlite3_bind_double(insert, p++, 20.0 + static_cast<double>(i % 8000) / 100.0);
        for (int c = 0; c < 5; ++c) sqlite3_bind_double(insert, p++, 0.1 * c + (i % 29) * 0.013);
        sqlite3_bind_double(insert, p++, 9.5 + (i % 31) * 0.21);
        sqlite3_bind_double(insert, p++, charging ? 30.0 : 0.0);
        sqlite3_bind_double(insert, p++, charging ? 33.3 : 0.0);
        sqlite3_bind_int(insert, p++, charging ? 1 : 0);
        sqlite3_bind_int(insert, p++, charging ? 1 : 0);
        sqlite3_bind_double(insert, p++, 30.0 + (i % 50) * 0.1);
        sqlite3_bind_double(insert, p++, intervalSeconds);
        for (int c = 0; c < 6; ++c) sqlite3_bind_double(insert, p++, 1.0 + c + (i % 7) * 0.125);
        check(sqlite3_step(insert), db, "insert");
        // A stepped statement takes no new bindings until it is reset. The old values survive the
        // reset, but every placeholder is bound again for the next row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// One store per sample interval, built once and kept for every benchmark that uses it.
struct Fixture {
    explicit Fixture(int intervalSeconds, double days = kDays) {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pelmox-export-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        root = pattern;
        paths = Paths::underRoot(root);
        // The store is opened before the rows go in, because insertSamples creates no table and
        // expects `power_samples` to exist. It writes through a connection of its own and closes
        // it before any export reads.
        store = std::make_shared<PelmoxDatabase>(paths);
        insertSamples(paths.databaseFile(), intervalSeconds, days);
    }
    ~Fixture() {
        // Members are destroyed only after this body, so without the reset the directory would be
        // deleted while this store still had its database open.
        store.reset();
        fs::remove_all(root);
    }
    fs::path root;
    Paths paths;
    std::shared_ptr<PelmoxDatabase> store;
};

Fixture& fixture(int intervalSeconds) {
    // The first call builds both stores, whichever interval it asks for. runExport calls this
    // ahead of its timing loop, so the filling is never timed, and repeated runs of a benchmark
    // find the stores ready.
    static Fixture every30(30);
    static Fixture every10(10);
    return intervalSeconds == 10 ? every10 : every30;
}

template <typename Export>
void runExport(benchmark::State& state, Export&& exportOnce) {
    auto& home = fixture(static_cast<int>(state.range(0)));
    const HistoryExporter exporter(home.store);
    const WallTime from = *dateFromUnixSeconds(kFrom);
    // The end of the range lies one interval after the last sample, so the range spans the whole
    // history.
    const WallTime to = *dateFromUnixSeconds(kFrom + kDays * 86400);
    std::int64_t peak = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        bench::resetSqliteHeapPeak();
        // The largest peak of all iterations is kept, while `bytes` holds the size from the last
        // one. The SQLite peak is reset before each export, so its counter describes the last
        // export alone.
        peak = std::max(peak, bench::peakHeapOf([&] { bytes = exportOnce(exporter, home.root, from, to); }));
    }
    const auto rows = static_cast<std::int64_t>(kDays * 86400 / state.range(0));
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["sqlite_peak_MiB"] = static_cast<double>(bench::sqliteHeapPeakBytes()) / (1 << 20);
}

void BM_ExportCSV(benchmark::State& state) {
    runExport(state, [](const HistoryExporter& exporter, const fs::path& root, WallTime from, WallTime to) {
        const fs::path file = root / "power.csv";
        exporter.exportCSV(ExportSeries::power, from, to, file);
        return fs::file_size(file);
    });
}

void BM_ExportJSONFile(benchmark::State& state) {
    runExport(state, [](const HistoryExporter& exporter, const fs::path& root, WallTime from, WallTime to) {
        const fs::path file = root / "history.json";
        // A single series, so that the JSON figures cover the same rows as the CSV benchmark.
        const ExportSeries series[] = {ExportSeries::power};
        exporter.exportJSON(series, from, to, file);
        return fs::file_size(file);
    });
}

// The text form keeps the whole document in memory: for comparison.
void BM_ExportJSONText(benchmark::State& state) {
    runExport(state, [](const HistoryExporter& exporter, const fs::path&, WallTime from, WallTime to) {
        const ExportSeries series[] = {ExportSeries::power};
        const std::string text = exporter.exportJSON(series, from, to);
        // Keeps the compiler from treating the text as unused. The string lives until the lambda
        // returns, so its memory falls within the measured peak.
        benchmark::DoNotOptimize(text.data());
        return static_cast<std::uintmax_t>(text.size());
    });
}

// "All" in the settings: every series, one CSV file each, from 1 January 1970 to the end of the
// samples, on a history of range(0) days.
void BM_ExportAllCSV(benchmark::State& state) {
    const auto days = static_cast<double>(state.range(0));
    // Both histories are built on first entry, even when only the two days are asked for, and
    // before the loop starts.
    static Fixture twoDays(30, 2);
    static Fixture year(30, 365);
    const Fixture& home = days < 30 ? twoDays : year;
    const HistoryExporter exporter(home.store);
    // The range opens some 54 years before the first sample, so the export also has to cope with a
    // long empty stretch.
    const WallTime from = *dateFromUnixSeconds(0);
    const WallTime to = *dateFromUnixSeconds(kFrom + days * 86400);
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        // Starts again each time, so that the counter shows the files of one export and not the
        // sum over the iterations.
        bytes = 0;
        for (const ExportSeries series : allCases<ExportSeries>()) {
            const fs::path file = home.root / (std::string(fileSlug(series)) + ".csv");
            exporter.exportCSV(series, from, to, file);
            bytes += fs::file_size(file);
        }
    }
    state.counters["rows"] = days * 86400 / 30;
    state.counters["files_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

// The exports read on the store's queue: wall time, with the CPU time of the whole process.
BENCHMARK(BM_ExportCSV)->Arg(30)->Arg(10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ExportJSONFile)->Arg(30)->Arg(10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ExportJSONText)->Arg(30)->Arg(10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ExportAllCSV)->Arg(2)->Arg(365)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace pelmox

// Written out instead of BENCHMARK_MAIN so that the memory line can follow the results. Initialize
// removes the flags it knows; an argument left over ends the program with 1 before anything runs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the division by 1024. It is the high-water mark of the
    // whole process, filling the stores included.
    std::printf("process peak RSS: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
