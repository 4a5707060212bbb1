// The power flow chart at 2 000 and 10 000 samples, with no idle gap and with 50, shown:
//   derive  – a host hands a new window: the samples' fingerprint, the three series, the
//             symmetric scale and the time axis (PowerFlowChartModel::setInputs + derived()).
//             Goal at 10 000 samples: under 10 ms.
//   draw    – one paint of a dashboard-sized plot through the QPainter canvas into a 2x image,
//             as the chart's widget repaints unchanged series: the plot's geometry (net areas,
//             runs, paths) kept from the first paint, its strokes and fills, smoothed and
//             straight; "flapping" is the worst case, the net state changing every few samples
//             and the input unmeasured at every seventh. Goal at 10 000 samples: under 5 ms.
//   build   – the same paints with the geometry built afresh every time, as the first paint
//             after new series (their derivation not included).
//   refresh – the host hands the same samples again in a new list and the plot is painted:
//             the "derivations" counter must stay 0.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "HistoryChartBench.h"
#include "Models/History/UnixTime.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"

namespace pelmox {
namespace {

// `count` readings 10 s apart on external power around a load of about 15 W, the net power
// wandering slowly between charging, holding and draining, the input unmeasured for a twentieth
// of the window; `gaps` idle hours spread evenly. `seed` shifts every value, so two seeds give
// the same ends and other content. `flapping` adds a swing of 2 W every few readings, so the net
// state changes every two or three samples, and leaves the input unmeasured at every seventh:
// the worst case for the areas and lines.
std::vector<PowerSample> windowOfSamples(int count, int gaps, double seed = 0, bool flapping = false) {
    std::vector<PowerSample> samples;
    samples.reserve(static_cast<std::size_t>(count));
    const double start = 1797206400;
    const int every = gaps > 0 ? count / (gaps + 1) : count + 1;
    double t = start;
    for (int i = 0; i < count; ++i) {
        const bool gap = i > 0 && i % every == 0;
        t += gap ? 3600 : 10;
        const double wave = std::sin(i * 0.05 + seed) * 0.5 + std::sin(i * 0.011 + 2 * seed) * 0.5;
        PowerSample sample;
        sample.timestamp = *dateFromUnixSeconds(t);
        sample.wattage = 6 * wave + (flapping ? 2 * std::sin(i * 0.7 + seed) : 0.3 * std::sin(i * 0.9 + seed));
        const double load = 15 + 4 * wave;
        const bool unmeasured = flapping ? i % 7 == 0 : i >= count / 3 && i < count / 3 + count / 20;
        if (!unmeasured) sample.powerInW = std::max(0.0, load + sample.wattage);
        sample.externalConnected = true;
        sample.precededByGap = gap;
        samples.push_back(sample);
    }
    return samples;
}

PowerFlowChartInputs inputsOf(const std::vector<PowerSample>& samples) {
    return chartbench::inputsOf<PowerFlowChartInputs>(samples);
}

PowerFlowChartInputs windowOf(const benchmark::State& state, double seed = 0) {
    return inputsOf(windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), seed));
}

void derive(benchmark::State& state) {
    const PowerFlowChartInputs windows[] = {windowOf(state, 0), windowOf(state, 1)};
    PowerFlowChartModel model;
    chartbench::deriveRounds(state, model, windows);
}
BENCHMARK(derive)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

// Paints a window as the widget does, its plot kept from the first paint (`kept`), or built
// afresh every time.
void paintWindow(benchmark::State& state, bool smoothed, bool flapping, bool kept) {
    PowerFlowChartModel model;
    model.setSettings({true, smoothed});
    model.setInputs(inputsOf(windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                             0, flapping)));
    if (kept) {
        chartbench::drawRounds<PowerFlowPlot>(state, model);
    } else {
        chartbench::buildRounds<PowerFlowPlot>(state, model);
    }
}

// draw/smoothed, draw/straight, draw/flapping, then the same for build.
const bool paintsRegistered = [] {
    struct Window {
        const char* name;
        bool smoothed;
        bool flapping;
    };
    for (const bool kept : {true, false}) {
        for (const Window window : {Window{"smoothed", true, false}, Window{"straight", false, false},
                                    Window{"flapping", true, true}}) {
            const std::string name = std::string(kept ? "draw/" : "build/") + window.name;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& state) {
                                             paintWindow(state, window.smoothed, window.flapping, kept);
                                         })
                ->ArgsProduct({{2000, 10000}, {0, 50}})
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

void plotScene(benchmark::State& state) {
    PowerFlowChartModel model;
    model.setInputs(windowOf(state));
    chartbench::sceneRounds<PowerFlowPlot>(state, model);
}
BENCHMARK(plotScene)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void refresh(benchmark::State& state) {
    const auto samples = windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PowerFlowChartModel model;
    model.setInputs(inputsOf(samples));
    const PowerFlowChartInputs copies[] = {inputsOf(samples), inputsOf(samples)};
    chartbench::refreshRounds<PowerFlowPlot>(state, model, copies);
}
BENCHMARK(refresh)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
