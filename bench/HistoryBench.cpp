// Downsampling a month of readings to a chart's point budget, beside one plain pass over the
// same samples that reads every value the extremes look at. Goal: at most 1.2 times the plain
// pass for 86,400 samples (30 days at 30 s).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Services/HistoryMath/HistoricalPowerDownsampler.h"

namespace pelmox {
namespace {

constexpr std::size_t kMonthAt30s = 86'400;

// A month of a laptop's day: discharging with load noise, a charging session and an overnight
// pause (a gap) each day, every optional series present, occasional spikes.
std::vector<PowerSample> monthOfSamples(bool choppy) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<PowerSample> samples;
    samples.reserve(kMonthAt30s);
    WallTime t = WallTime(std::chrono::seconds(1'700'000'000));
    double pct = 80;
    for (std::size_t i = 0; i < kMonthAt30s; ++i) {
        const std::size_t inDay = i % 2880;
        t += std::chrono::seconds(inDay == 0 ? 8 * 3600 : 30);
        const bool charging = choppy ? (i / 7) % 2 == 0 : inDay > 2000 && inDay < 2300;
        const double load = 4 + 10 * unit(rng) + (unit(rng) < 0.001 ? 40 : 0);
        const double watts = charging ? 30 - load : -load;
        pct = std::clamp(pct + watts / 2000, 5.0, 100.0);
        PowerSample s(t, watts, pct, load * 0.1, load * 0.4, load * 0.2, 0.0, load * 0.05, load,
                      charging ? 30.0 : 0.0, charging ? 33.0 : 0.0, 0, charging, charging,
                      30 + 5 * unit(rng));
        s.observedDurationS = 30;
        s.componentQuality = HistoricalValueQuality::measured;
        s.systemPowerQuality = HistoricalValueQuality::measured;
        s.wallEstimateQuality = HistoricalValueQuality::legacy;
        s.systemTotalW = load + 1;
        s.batteryRailW = watts;
        s.dcInW = charging ? 30.0 : 0.0;
        s.thunderboltLeftW = 0.5;
        s.thunderboltRightW = 0.0;
        s.pdBrightnessW = 1.5 + unit(rng);
        samples.push_back(std::move(s));
    }
    return samples;
}

void downsampleMonth(benchmark::State& state, bool choppy) {
    const std::vector<PowerSample> samples = monthOfSamples(choppy);
    const auto budget = static_cast<std::int64_t>(state.range(0));
    for (auto _ : state) {
        auto points = HistoricalPowerDownsampler::downsample(samples, budget);
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}

void BM_DownsampleMonth(benchmark::State& state) {
    downsampleMonth(state, false);
}
// Charging flips every few samples: the structural sets are as large as they get.
void BM_DownsampleMonthChoppy(benchmark::State& state) {
    downsampleMonth(state, true);
}

// Reads the battery power, the charge and every optional value of each sample once.
void BM_PlainPassMonth(benchmark::State& state) {
    const std::vector<PowerSample> samples = monthOfSamples(false);
    for (auto _ : state) {
        double sum = 0;
        for (const PowerSample& s : samples) {
            sum += s.wattage + s.batteryPct;
            for (const auto* value : {&s.ecpuW, &s.pcpuW, &s.gpuW, &s.aneW, &s.dramW,
                                      &s.systemLoadW, &s.powerInW, &s.temperatureC,
                                      &s.systemTotalW, &s.batteryRailW, &s.dcInW,
                                      &s.thunderboltLeftW, &s.thunderboltRightW,
                                      &s.pdBrightnessW}) {
                if (*value) sum += **value;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}

BENCHMARK(BM_PlainPassMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownsampleMonth)->Arg(120)->Arg(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownsampleMonthChoppy)->Arg(240)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
