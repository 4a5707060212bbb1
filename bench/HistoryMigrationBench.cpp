// Migrating a version 6 history file with a year of 30-second samples (1,000,000 rows) to the
// current schema: the cost of the first start after an update.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Platform/Files/Paths.h"
#include "Services/History/HistorySchema.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// With the gaps the samples span 998,000 * 30 + 2,000 * 600 = 31,140,000 s, about 360 days.
constexpr std::int64_t kSampleCount = 1'000'000;
constexpr double kFirstSample = 1600000000;  // September 2020

void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const std::string& sql) {
    // The SQL itself serves as the label, so the exception names the statement that failed.
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

// A file that cannot be opened gives an empty string. Running that as SQL succeeds without effect,
// so a missing schema script first shows when insertSamples prepares its INSERT.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The caller owns the statement and must finalize it before closing the connection.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, sql);
    return statement;
}

// Samples every 30 s with a 10-minute gap every 500 samples; component readings that change
// most of the time but now and then repeat, as a stuck counter does.
void insertSamples(sqlite3* db) {
    sqlite3_stmt* insert = prepare(
        db,
        "INSERT INTO power_samples (timestamp, wattage, battery_pct, ecpu_w, pcpu_w, gpu_w, ane_w, "
        "dram_w, system_load_w, power_in_w, wall_power_w, thermal_state, is_charging, "
        "external_connected, temperature_c) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)");
    double t = kFirstSample;
    for (std::int64_t i = 0; i < kSampleCount; ++i) {
        // Row 0 takes the long step too, so the first sample lies 600 s after kFirstSample; the
        // next gaps come before rows 500, 1000 and so on.
        t += (i % 500 == 0) ? 600 : 30;
        const bool charging = (i / 240) % 3 == 0;
        // Rows 97 to 101, for example, all get phase 0 and so a load of exactly 4, which makes
        // their component readings identical. Other rows follow the sine, with loads from 4 to 10.
        const std::int64_t phase = (i % 97 < 5) ? 0 : i;  // short runs of one repeated reading
        const double load = 4 + 6 * std::fabs(std::sin(static_cast<double>(phase) * 0.01));
        // Resetting at the top is harmless for the fresh statement and frees it for new bindings
        // after each step.
        sqlite3_reset(insert);
        sqlite3_bind_double(insert, 1, t);
        sqlite3_bind_double(insert, 2, charging ? 30 - load : -load);
        sqlite3_bind_double(insert, 3, static_cast<double>(20 + i % 80));
        sqlite3_bind_double(insert, 4, load * 0.1);
        sqlite3_bind_double(insert, 5, load * 0.4);
        sqlite3_bind_double(insert, 6, load * 0.2);
        sqlite3_bind_double(insert, 7, 0.0);
        sqlite3_bind_double(insert, 8, load * 0.05);
        sqlite3_bind_double(insert, 9, load);
        if (charging) {
            sqlite3_bind_double(insert, 10, 30);
            sqlite3_bind_double(insert, 11, 33);
        } else {
            // Bindings survive a reset. Without the explicit nulls, a row on battery would carry
            // the 30 and 33 of the last charging row.
            sqlite3_bind_null(insert, 10);
            sqlite3_bind_null(insert, 11);
        }
        sqlite3_bind_int(insert, 12, charging ? 1 : 0);
        sqlite3_bind_int(insert, 13, charging ? 1 : 0);
        sqlite3_bind_double(insert, 14, 28 + load);
        check(sqlite3_step(insert), db, "insert sample");
    }
    sqlite3_finalize(insert);
}

// One session per 4 hours, a capacity row per day, ten process rows and one agent row per hour.
void insertOtherHistory(sqlite3* db) {
    // 30,000,000 s, without the extra length of the gaps, so the tables below end about 13 days
    // before the last sample.
    const double span = kSampleCount * 30.0;
    // The recursion counts from 0 up to and including the limit: 30,000,000 / 14400 is cut to
    // 2083, which gives 2,084 sessions. Each lasts 14,000 s, leaving 400 s before the next.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(static_cast<std::int64_t>(span / 14400)) +
                 ") INSERT INTO sessions (id, start_time, end_time, start_pct, end_pct, is_charging, "
                 "avg_wattage, total_wh) SELECT 'session-' || i, " + std::to_string(kFirstSample) +
                 " + i * 14400, " + std::to_string(kFirstSample) +
                 " + i * 14400 + 14000, 80, 40, i % 3 = 0, 7, 28 FROM n");
    // 348 rows, the capacity falling by 1 mAh a day from 4800 to 4453. Dividing by 50 gives the
    // percentage of the 5000 mAh design value, so health goes from 96 to 89.06.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(static_cast<std::int64_t>(span / 86400)) +
                 ") INSERT INTO capacity_log (timestamp, nominal_capacity_mah, design_capacity_mah, "
                 "cycle_count, health_pct, max_temperature_c) SELECT " + std::to_string(kFirstSample) +
                 " + i * 86400, 4800 - i, 5000, i / 2, (4800.0 - i) / 50, 35 FROM n");
    // One row every 360 s over ten names in turn, so each process appears once an hour.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(static_cast<std::int64_t>(span / 360)) +
                 ") INSERT INTO process_energy (timestamp, process_name, avg_cpu, avg_watts, "
                 "peak_watts, sample_count) SELECT " + std::to_string(kFirstSample) +
                 " + i * 360, 'process-' || (i % 10), 12, 1.5, 3, 2 FROM n");
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(static_cast<std::int64_t>(span / 3600)) +
                 ") INSERT INTO ai_agent_energy (timestamp, agent_id, avg_cpu, avg_watts, "
                 "peak_watts, sample_count) SELECT " + std::to_string(kFirstSample) +
                 " + i * 3600, 'agent', 30, 4, 6, 2 FROM n");
}

// The version 6 template, built once per process and removed at exit.
class VersionSixTemplate {
public:
    VersionSixTemplate() {
        char pattern[] = "/tmp/pelmox-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        sqlite3* db = nullptr;
        check(sqlite3_open(file().c_str(), &db), db, "open template");
        exec(db, readFile(fs::path(PELMOX_HISTORY_FIXTURE_DIR) / "v6.sql"));
        // The million samples and the other tables share one transaction, which spares a commit
        // for each row.
        exec(db, "BEGIN");
        insertSamples(db);
        insertOtherHistory(db);
        exec(db, "COMMIT");
        // The benchmark copies only this one file, so the connection has to be closed, with
        // everything written to it, before the first copy.
        sqlite3_close(db);
    }
    ~VersionSixTemplate() {
        // With an error code a failed removal is ignored; the throwing form would end the process
        // if it failed in a destructor.
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    fs::path file() const { return directory_ / "template.db"; }
    // Lies inside the template's directory, so the destructor also removes what the last run left
    // behind.
    fs::path runRoot() const { return directory_ / "run"; }

private:
    fs::path directory_;
};

const VersionSixTemplate& versionSixTemplate() {
    static const VersionSixTemplate instance;
    return instance;
}

void BM_MigrateVersion6WithOneMillionSamples(benchmark::State& state) {
    // The first call builds the template here, ahead of the loop and its timing.
    const fs::path source = versionSixTemplate().file();
    const fs::path root = versionSixTemplate().runRoot();
    const Paths paths = Paths::underRoot(root);
    NotificationCenter center;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration must start from an unmigrated file. Clearing the root also matters
        // because copy_file fails when its target already exists.
        fs::remove_all(root);
        fs::create_directories(paths.userDataDir());
        fs::copy_file(source, paths.databaseFile());
        state.ResumeTiming();

        // The constructor is the only step timed; copying, closing and checking happen while the
        // clock is paused.
        auto store = std::make_unique<PelmoxDatabase>(paths, center);

        state.PauseTiming();
        // The store is closed before another connection reads the version and before the next
        // iteration deletes its files.
        store.reset();
        sqlite3* db = nullptr;
        sqlite3_open(paths.databaseFile().c_str(), &db);
        sqlite3_stmt* version = prepare(db, "PRAGMA user_version");
        sqlite3_step(version);
        // Guards against reporting the time of an opening that left the file at an older version.
        if (sqlite3_column_int(version, 0) != kHistorySchemaVersion) state.SkipWithError("not migrated");
        sqlite3_finalize(version);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
// A fixed count, since each iteration needs a fresh copy of the large template, and the library
// would otherwise choose the number itself.
BENCHMARK(BM_MigrateVersion6WithOneMillionSamples)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
