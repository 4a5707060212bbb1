// One power sample stored with its day's temperature, timed on the store's queue from the start
// of its work to the end (no thread hand-offs), per call: the median is the figure to read, in
// wall time and in the working thread's CPU time (median_cpu_us, steadier on a busy machine);
// the calls that also ran the log's automatic checkpoint are the slowest, reported apart.
// Beside it the same statements through the C API on a connection of their own, each committing
// by itself and all in one transaction, and the cost of one automatic checkpoint.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Files/Paths.h"
#include "Services/History/HistorySchema.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFirstSample = 1700000000;

void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

PowerSample benchSample(std::int64_t i) {
    const double load = 4 + 6 * std::fabs(std::sin(static_cast<double>(i) * 0.01));
    PowerSample sample;
    sample.timestamp = dateFromUnixSeconds(kFirstSample + 30.0 * static_cast<double>(i)).value();
    sample.wattage = -load;
    sample.batteryPct = static_cast<double>(20 + i % 80);
    sample.ecpuW = load * 0.1;
    sample.pcpuW = load * 0.4;
    sample.gpuW = load * 0.2;
    sample.aneW = 0;
    sample.dramW = load * 0.05;
    sample.systemLoadW = load;
    sample.temperatureC = 28 + load;
    sample.observedDurationS = 30;
    sample.componentQuality = HistoricalValueQuality::measured;
    sample.systemPowerQuality = HistoricalValueQuality::measured;
    sample.systemTotalW = load + 1;
    sample.batteryRailW = sample.wattage;
    return sample;
}

class TempRoot {
public:
    TempRoot() {
        char pattern[] = "/tmp/pelmox-insert-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempRoot() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Paths paths() const { return Paths::underRoot(root_); }

private:
    fs::path root_;
};

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// CPU time of the calling thread: on a shared machine the wall time of a call mostly measures
// the other programs.
double threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// Median, 99th percentile and slowest of the calls, and the mean of all but the slowest 1 %.
void reportCalls(benchmark::State& state, std::vector<double> calls) {
    std::sort(calls.begin(), calls.end());
    const auto at = [&](double q) { return calls[static_cast<std::size_t>(q * (calls.size() - 1))]; };
    const std::size_t kept = calls.size() - calls.size() / 100;
    double sum = 0;
    for (std::size_t i = 0; i < kept; ++i) sum += calls[i];
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = calls.back();
    state.counters["mean_fastest99_us"] = sum / static_cast<double>(kept);
}

void BM_InsertPowerSampleOnQueue(benchmark::State& state) {
    TempRoot root;
    NotificationCenter center;
    PelmoxDatabase store(root.paths(), center);
    std::vector<double> calls;
    std::vector<double> cpuCalls;
    std::int64_t i = 0;
    for (auto _ : state) {
        // The queue is held until all three are queued, so none of them waits for a wake-up.
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        Clock::time_point start;
        Clock::time_point end;
        double cpuStart = 0;
        double cpuEnd = 0;
        store.async([open] { open.wait(); });
        store.async([&] {
            start = Clock::now();
            cpuStart = threadCpuMicroseconds();
        });
        store.samples().insertPowerSample(benchSample(i++));
        store.async([&] {
            cpuEnd = threadCpuMicroseconds();
            end = Clock::now();
        });
        gate.set_value();
        store.sync([] {});
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        calls.push_back(microseconds(end - start));
        cpuCalls.push_back(cpuEnd - cpuStart);
    }
    state.counters["median_cpu_us"] = median(std::move(cpuCalls));
    reportCalls(state, std::move(calls));
}
BENCHMARK(BM_InsertPowerSampleOnQueue)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000)
    ->Repetitions(3);

// The store's statements (the sample, the day's upsert and the guarded lowering of the day's
// start) through the C API with the store's settings: `oneTransaction` wraps them as the store
// does, in its prepared BEGIN and COMMIT; otherwise each commits by itself.
void bareInsert(benchmark::State& state, bool oneTransaction) {
    TempRoot root;
    { NotificationCenter center; PelmoxDatabase schema(root.paths(), center); }
    sqlite3* db = nullptr;
    check(sqlite3_open(root.paths().databaseFile().c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                           "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr),
          db, "settings");
    const auto prepare = [db](CachedStatement which, const char* what) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db, cachedStatementText(which), -1, &statement, nullptr), db, what);
        return statement;
    };
    sqlite3_stmt* insert = prepare(CachedStatement::insertPowerSample, "prepare insert");
    sqlite3_stmt* upsert = prepare(CachedStatement::upsertDailyTemperature, "prepare upsert");
    sqlite3_stmt* lowerStart = prepare(CachedStatement::lowerDailyStart, "prepare lower start");
    sqlite3_stmt* begin = prepare(CachedStatement::beginTransaction, "prepare begin");
    sqlite3_stmt* commit = prepare(CachedStatement::commitTransaction, "prepare commit");
    const auto stepAndReset = [db](sqlite3_stmt* statement, const char* what) {
        check(sqlite3_step(statement), db, what);
        sqlite3_reset(statement);
    };
    std::vector<double> calls;
    std::vector<double> cpuCalls;
    std::int64_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMicroseconds();
        const double t = kFirstSample + 30.0 * static_cast<double>(i++);
        if (oneTransaction) stepAndReset(begin, "begin");
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        sqlite3_bind_double(insert, 1, t);
        for (int p = 2; p <= 16; ++p) sqlite3_bind_double(insert, p, 1.5);
        sqlite3_bind_double(insert, 3, 50);
        for (int p = 17; p <= 19; ++p) sqlite3_bind_text(insert, p, "measured", -1, SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
        sqlite3_bind_text(upsert, 1, "2023-11-14", -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(upsert, 2, kFirstSample);
        sqlite3_bind_double(upsert, 3, 31);
        sqlite3_bind_double(upsert, 4, 31);
        sqlite3_bind_double(upsert, 5, 30);
        check(sqlite3_step(upsert), db, "upsert");
        sqlite3_reset(lowerStart);
        sqlite3_bind_text(lowerStart, 1, "2023-11-14", -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(lowerStart, 2, kFirstSample);
        check(sqlite3_step(lowerStart), db, "lower start");
        if (oneTransaction) stepAndReset(commit, "commit");
        cpuCalls.push_back(threadCpuMicroseconds() - cpuStart);
        calls.push_back(microseconds(Clock::now() - start));
    }
    state.counters["median_cpu_us"] = median(std::move(cpuCalls));
    for (sqlite3_stmt* statement : {insert, upsert, lowerStart, begin, commit}) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    reportCalls(state, std::move(calls));
}

void BM_BareInsertAndDayUpsertEachCommitting(benchmark::State& state) { bareInsert(state, false); }
void BM_BareInsertAndDayUpsertOneTransaction(benchmark::State& state) { bareInsert(state, true); }
BENCHMARK(BM_BareInsertAndDayUpsertEachCommitting)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000)
    ->Repetitions(3);
BENCHMARK(BM_BareInsertAndDayUpsertOneTransaction)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000)
    ->Repetitions(3);

// What the automatic checkpoint costs the write that triggers it: 1000 pages of the log (the
// store's auto-checkpoint size) copied into the file.
void BM_CheckpointOf1000Pages(benchmark::State& state) {
    TempRoot root;
    { NotificationCenter center; PelmoxDatabase schema(root.paths(), center); }
    sqlite3* db = nullptr;
    check(sqlite3_open(root.paths().databaseFile().c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                           "PRAGMA secure_delete = ON; PRAGMA wal_autocheckpoint = 0",
                       nullptr, nullptr, nullptr),
          db, "settings");
    std::int64_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int logPages = 0;
        while (logPages < 1000) {
            const std::string sql = "INSERT INTO power_samples (timestamp, wattage) VALUES (" +
                                    std::to_string(kFirstSample + 30.0 * next++) + ", 1)";
            check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "insert");
            // A frame is a page and its 24-byte header.
            logPages = static_cast<int>(fs::file_size(root.paths().databaseFile().string() + "-wal") / 4120);
        }
        state.ResumeTiming();
        check(sqlite3_exec(db, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr), db,
              "checkpoint");
        state.PauseTiming();
        check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db,
              "truncate");
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_CheckpointOf1000Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
