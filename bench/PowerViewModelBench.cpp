// The view model's work per reading: update() and appendLiveSample() with full history caches.
//
// Full means every scale holds the most its window and spacing allow from live readings alone
// (ten minutes of 2-s readings, an hour at 5 s, ... thirty days at 30 min), more than a load ever
// leaves there, or the point budget a load leaves (120-240 samples) plus a live tail.
// Goal: under 0.5 ms per reading.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/PumpedMainQueue.h"
#include "Platform/UserDefaults.h"
#include "Platform/VirtualClock.h"
#include "Services/SettingsManager.h"
#include "ViewModels/PowerViewModel.h"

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

    // Live readings spaced so that each scale's window is full at the end.
    void fillToWindows() {
        const WallTime end = clock_->now();
        const struct {
            std::chrono::seconds from;
            std::chrono::seconds step;
        } phases[] = {
            {std::chrono::hours(24 * 30), std::chrono::seconds(1800)},
            {std::chrono::hours(24 * 7), std::chrono::seconds(600)},
            {std::chrono::hours(24), std::chrono::seconds(60)},
            {std::chrono::hours(12), std::chrono::seconds(30)},
            {std::chrono::hours(1), std::chrono::seconds(5)},
            {std::chrono::minutes(10), kReadingInterval},
        };
        for (std::size_t p = 0; p < std::size(phases); ++p) {
            const WallTime stop =
                p + 1 < std::size(phases) ? end - phases[p + 1].from : end;
            for (WallTime at = end - phases[p].from; at < stop; at += phases[p].step) append(at);
        }
    }

    // A load's worth per scale (its point budget across its window), then ten minutes of
    // readings.
    void fillToBudgets() {
        const WallTime end = clock_->now() - std::chrono::minutes(10);
        PowerHistoryCache cache;
        for (const HistoryTimeScale scale : allCases<HistoryTimeScale>()) {
            const auto budget = PowerHistoryCaches::pointBudget(scale);
            auto list = std::make_shared<std::vector<PowerSample>>();
            for (std::int64_t i = 0; i < budget; ++i) {
                const WallTime at = end - window(scale) + window(scale) * i / budget;
                list->push_back(PowerHistoryCaches::liveSample(readingAt(at, int(i)), std::nullopt));
            }
            cache[scale] = std::move(list);
        }
        viewModel_->historicalCache.set(std::move(cache));
        for (WallTime at = end; at < clock_->now(); at += kReadingInterval) append(at);
    }

    void reading(benchmark::State& state) {
        const auto series = fullSeries(clock_->now());
        for (auto _ : state) {
            clock_->advance(kReadingInterval);
            const PowerState reading = readingAt(clock_->now(), ++index_);
            viewModel_->update(reading, series, true);
            viewModel_->appendLiveSample(reading, reading.componentPower);
        }
        std::size_t samples = 0;
        for (const auto& [scale, list] : viewModel_->historicalCache.get()) samples += list->size();
        state.counters["cachedSamples"] = static_cast<double>(samples);
    }

  private:
    void append(WallTime at) {
        viewModel_->appendLiveSample(readingAt(at, ++index_), std::nullopt);
    }

    std::filesystem::path dir_;
    UserDefaults defaults_;
    SettingsManager settings_;
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue_ = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<PowerViewModel> viewModel_;
    int index_ = 0;
};

void BM_ReadingWithWindowFullCaches(benchmark::State& state) {
    ViewModelBench bench;
    bench.fillToWindows();
    bench.reading(state);
}
BENCHMARK(BM_ReadingWithWindowFullCaches)->Unit(benchmark::kMicrosecond);

void BM_ReadingWithLoadedCaches(benchmark::State& state) {
    ViewModelBench bench;
    bench.fillToBudgets();
    bench.reading(state);
}
BENCHMARK(BM_ReadingWithLoadedCaches)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
