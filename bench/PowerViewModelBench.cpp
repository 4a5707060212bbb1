// The view model's work per reading: update() and appendLiveSample() with full history caches
// and the monitor's full series. Full means every scale holds the most its window and spacing
// allow from live readings alone (ten minutes of 2-s readings, an hour at 5 s, ... thirty days at
// 30 min), or, as while a window is open, the point budget a load leaves plus a live tail.
// Goal: under 0.5 ms per reading.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

constexpr auto kReadingInterval = std::chrono::seconds(2);

PowerState readingAt(WallTime at, int index) {
    PowerState state;
    state.timestamp = at;
    state.smoothedWattage = -8 - (index % 7) * 0.3;
    state.batteryPercentage = 80 - (index % 100) * 0.01;
    state.batteryHealth = 95;
    state.cycleCount = 200;
    state.temperature_C = 31;
    state.phase = PowerPhase::draining;
    state.batteryInstalled = true;
    state.systemLoad_W = 9;
    state.componentPower = ComponentPower{0.4, 2.5 + (index % 5) * 0.1, 1.2, 0, 0.5, true};
    return state;
}

// The monitor's series as they are with the popover open: 600 points each.
PowerMonitor::HistorySnapshot fullSeries(WallTime end) {
    PowerMonitor::HistorySnapshot series;
    for (int i = 0; i < 600; ++i) {
        const WallTime at = end - std::chrono::seconds(30 * (600 - i));
        series.wattageValues.push_back(-8 - i % 3);
        series.wattageTimestamps.push_back(at);
        series.systemLoadValues.push_back(9);
        series.systemLoadTimestamps.push_back(at);
    }
    for (const char* name : {"ECPU", "PCPU", "GPU", "ANE", "DRAM"}) {
        series.componentData[name] = series.wattageValues;
        series.componentTimestamps[name] = series.wattageTimestamps;
    }
    return series;
}

// Every scale's list ending at `end`: filled to its window at its live spacing (2 s for ten
// minutes), or to the point budget a load leaves.
PowerHistoryCache filledCache(WallTime end, bool toWindow) {
    PowerHistoryCache cache;
    int index = 0;
    for (const HistoryTimeScale scale : allCases<HistoryTimeScale>()) {
        const auto spacing =
            std::max<Duration>(PowerHistoryCaches::liveSpacing(scale), kReadingInterval);
        const auto count =
            toWindow ? window(scale) / spacing : PowerHistoryCaches::pointBudget(scale);
        std::vector<PowerSample> list;
        list.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = count - 1; i >= 0; --i) {
            const WallTime at = end - window(scale) * i / count;
            list.push_back(PowerHistoryCaches::liveSample(readingAt(at, ++index), std::nullopt));
        }
        cache[scale] = PowerSampleList(list);
    }
    return cache;
}

class ViewModelBench {
  public:
    ViewModelBench()
        : dir_(std::filesystem::temp_directory_path() / "pelmox-view-model-bench"),
          defaults_((std::filesystem::create_directories(dir_), dir_ / "defaults.json")),
          settings_(defaults_) {
        PowerViewModel::Environment environment;
        environment.clock = clock_;
        environment.mainQueue = mainQueue_;
        environment.background = [](std::function<void()>) {};
        viewModel_ = std::make_unique<PowerViewModel>(settings_, std::move(environment));
        viewModel_->uiVisible.set(true);
    }
    ~ViewModelBench() { std::filesystem::remove_all(dir_); }

    // One reading every 2 s. `refill` (paused) runs before a reading whenever it returns a cache.
    template <typename Refill>
    void run(benchmark::State& state, std::chrono::seconds interval, Refill refill) {
        const auto series = fullSeries(clock_->now());
        std::int64_t iteration = 0;
        for (auto _ : state) {
            state.PauseTiming();
            clock_->advance(interval);
            if (auto cache = refill(iteration++, clock_->now())) {
                viewModel_->historicalCache.set(std::move(*cache));
            }
            state.ResumeTiming();
            const PowerState reading = readingAt(clock_->now(), ++index_);
            viewModel_->update(reading, series, true);
            viewModel_->appendLiveSample(reading, reading.componentPower);
        }
        std::size_t samples = 0;
        for (const auto& [scale, list] : viewModel_->historicalCache.get()) samples += list.size();
        state.counters["cachedSamples"] = static_cast<double>(samples);
    }

  private:
    std::filesystem::path dir_;
    UserDefaults defaults_;
    SettingsManager settings_;
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue_ = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<PowerViewModel> viewModel_;
    int index_ = 0;
};

using NoRefill = std::optional<PowerHistoryCache>;

// Every list at its window's maximum, sliding with the readings (no load ever trims them).
void BM_ReadingWithWindowFullCaches(benchmark::State& state) {
    ViewModelBench bench;
    bench.run(state, kReadingInterval, [](std::int64_t iteration, WallTime now) -> NoRefill {
        if (iteration == 0) return filledCache(now - kReadingInterval, true);
        return std::nullopt;
    });
}
BENCHMARK(BM_ReadingWithWindowFullCaches)->Unit(benchmark::kMicrosecond);

// As the program runs with a window open: a load every minute leaves each scale its budget.
void BM_ReadingWithLoadedCaches(benchmark::State& state) {
    ViewModelBench bench;
    bench.run(state, kReadingInterval, [](std::int64_t iteration, WallTime now) -> NoRefill {
        if (iteration % 30 == 0) return filledCache(now - kReadingInterval, false);
        return std::nullopt;
    });
}
BENCHMARK(BM_ReadingWithLoadedCaches)->Unit(benchmark::kMicrosecond);

// The worst single reading: it reaches all six window-full lists, so each is copied.
void BM_ReadingReachingEveryWindowFullScale(benchmark::State& state) {
    ViewModelBench bench;
    const auto interval = std::chrono::seconds(1800);
    bench.run(state, interval, [interval](std::int64_t, WallTime now) -> NoRefill {
        return filledCache(now - interval, true);
    });
}
BENCHMARK(BM_ReadingReachingEveryWindowFullScale)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
