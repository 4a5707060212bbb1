// The settings panel over a year of history (1,051,200 power samples, one every 30 s): how long
// opening the panel holds the main thread while the Data row's figures are read elsewhere, how
// long reading those figures takes off the main thread, exporting the year as the eight CSV
// files (time and peak heap), and how soon a cancelled export stops after its current series.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "HeapCounter.h"
#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/Paths.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Settings/HistoryExportController.h"
#include "ViewModels/Settings/SettingsPanelController.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

constexpr double kFrom = 1704067200;  // 2024-01-01T00:00:00Z
constexpr int kInterval = 30;
constexpr std::int64_t kSamples = 365LL * 86400 / kInterval;

void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void insertYear(const fs::path& file) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO power_samples (timestamp, wattage, battery_pct, system_load_w, "
                             "is_charging, external_connected, temperature_c) VALUES (?, ?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare");
    for (std::int64_t i = 0; i < kSamples; ++i) {
        const bool charging = (i / 240) % 3 == 0;
        sqlite3_bind_double(insert, 1, kFrom + static_cast<double>(i) * kInterval);
        sqlite3_bind_double(insert, 2, charging ? 20.0 + (i % 13) * 0.37 : -(6.0 + (i % 17) * 0.41));
        sqlite3_bind_double(insert, 3, 20.0 + static_cast<double>(i % 8000) / 100.0);
        sqlite3_bind_double(insert, 4, 9.5 + (i % 31) * 0.21);
        sqlite3_bind_int(insert, 5, charging ? 1 : 0);
        sqlite3_bind_int(insert, 6, charging ? 1 : 0);
        sqlite3_bind_double(insert, 7, 30.0 + (i % 50) * 0.1);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/pelmox-settings-bench-XXXXXX";
        root = mkdtemp(pattern);
        paths = Paths::underRoot(root);
        { PelmoxDatabase schema(paths); }
        insertYear(paths.databaseFile());
        store = std::make_shared<PelmoxDatabase>(paths);
        fs::create_directories(root / "export");
    }
    ~Fixture() {
        store.reset();
        fs::remove_all(root);
    }
    HistoryExportController::Job yearJob() const {
        HistoryExportController::Job job;
        job.database = store;
        for (const ExportSeries series : allCases<ExportSeries>()) job.series.push_back(series);
        job.from = *dateFromUnixSeconds(kFrom);
        job.to = *dateFromUnixSeconds(kFrom + 365.0 * 86400);
        job.destination = root / "export";
        return job;
    }

    fs::path root;
    Paths paths;
    std::shared_ptr<PelmoxDatabase> store;
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

// The main thread's share of opening the panel: making it and its appear step; the figures are
// read on the pool and come back later.
void BM_OpenPanelMainThread(benchmark::State& state) {
    Fixture& home = fixture();
    UserDefaults defaults(home.root / "defaults.json");
    SettingsManager settings(defaults);
    NotificationCenter notifications;
    auto queue = std::make_shared<PumpedMainQueue>();
    auto services = std::make_shared<SettingsPanelServices>();
    auto pool = std::make_shared<ThreadPoolExecutor>("bench.pool", 2);
    services->background = pool;
    services->database = [store = home.store] { return store; };
    for (auto _ : state) {
        SettingsPanelController panel({settings, nullptr, notifications, services, queue}, std::nullopt, [] {});
        panel.appear();
        state.PauseTiming();
        while (!panel.databaseInfo()) queue->pump();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPanelMainThread)->Unit(benchmark::kMillisecond);

// Reading the size and the count, as the pool does.
void BM_DatabaseInfoOffMainThread(benchmark::State& state) {
    Fixture& home = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(home.store->databaseInfo());
}
BENCHMARK(BM_DatabaseInfoOffMainThread)->Unit(benchmark::kMillisecond);

void BM_ExportYearAsCSV(benchmark::State& state) {
    Fixture& home = fixture();
    const auto job = home.yearJob();
    std::int64_t peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, bench::peakHeapOf([&] {
                            if (HistoryExportController::write(job, {}) != HistoryExportController::Outcome::saved) {
                                state.SkipWithError("export failed");
                            }
                        }));
    }
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_ExportYearAsCSV)->Unit(benchmark::kMillisecond)->Iterations(2);

// From the cancel, made as the first series (a year of power samples) is done, to the end of the run.
void BM_CancelLatencyBetweenSeries(benchmark::State& state) {
    Fixture& home = fixture();
    const auto job = home.yearJob();
    double worst = 0;
    for (auto _ : state) {
        std::stop_source stop;
        std::chrono::steady_clock::time_point cancelled;
        HistoryExportController::write(job, stop.get_token(), [&](ExportSeries) {
            if (stop.stop_requested()) return;
            cancelled = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        const double latency =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelled).count();
        worst = std::max(worst, latency);
    }
    state.counters["worst_cancel_ms"] = worst;
}
BENCHMARK(BM_CancelLatencyBetweenSeries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
