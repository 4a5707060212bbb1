// A launch on a day, 30 days and a year of history: the time from opening the store to the
// answer of the monitor's history seed (the last ten minutes, at most 200 points), which the
// first reading waits for. The launch's integrity check still runs each time; its own time is
// the "check_ms" counter, waited for outside the timing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "HistoryBenchHomes.h"
#include "Models/History/UnixTime.h"
#include "Services/History/SampleStore.h"

namespace pelmox::bench {
namespace {

constexpr std::int64_t kDaySamples = 24 * 120;

BenchHome& oneDay() {
    static BenchHome home;
    static const bool filled = [] {
        PelmoxDatabase& store = home.open();
        for (std::int64_t i = 0; i < kDaySamples; ++i) store.samples().insertPowerSample(benchSample(i));
        store.sync([] {});
        return true;
    }();
    (void)filled;
    return home;
}

void launchToFirstSeed(benchmark::State& state, BenchHome& home, double lastSample) {
    home.store().sync([] {});
    const WallTime now = dateFromUnixSeconds(lastSample).value();
    NotificationCenter center;
    double checkMilliseconds = 0;
    std::size_t seeded = 0;
    for (auto _ : state) {
        auto store = std::make_unique<PelmoxDatabase>(home.paths(), center);
        const auto samples = store->samples().queryPowerSamples(now - std::chrono::seconds(600), now, 200);
        seeded = samples.size();
        state.PauseTiming();
        const auto checkStart = std::chrono::steady_clock::now();
        store->waitForQuickCheck();
        checkMilliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - checkStart).count();
        if (store->corruptionSignaled()) state.SkipWithError("the check found damage");
        store.reset();
        state.ResumeTiming();
    }
    state.counters["seeded"] = static_cast<double>(seeded);
    state.counters["check_ms"] = checkMilliseconds / static_cast<double>(state.iterations());
}

void BM_LaunchToFirstSeedDay(benchmark::State& state) {
    launchToFirstSeed(state, oneDay(), kFirstSample + 30.0 * (kDaySamples - 1));
}
void BM_LaunchToFirstSeed30Days(benchmark::State& state) {
    launchToFirstSeed(state, thirtyDays(), kLastSample);
}
void BM_LaunchToFirstSeedYear(benchmark::State& state) {
    launchToFirstSeed(state, aYear(), kYearLast);
}
BENCHMARK(BM_LaunchToFirstSeedDay)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaunchToFirstSeed30Days)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaunchToFirstSeedYear)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pelmox::bench

BENCHMARK_MAIN();
