// The component power chart at 2 000 and 10 000 samples, with no idle gap and with 50, shown:
//   derive  – a host hands a new window: the samples' fingerprint and the five series, the
//             consumption and the time axis (ComponentPowerChartModel::setInputs + derived()).
//             Goal at 10 000 samples: under 10 ms.
//   draw    – one paint of a dashboard-sized plot through the QPainter canvas into a 2x image:
//             geometry, runs, paths and their strokes and fills, stacked and as smoothed
//             outlines. Goal at 10 000 samples: under 5 ms.
//   refresh – the host hands the same samples again in a new list and the plot is painted
//             (stacked): the "derivations" counter must stay 0.

#include <benchmark/benchmark.h>

#include <cmath>

#include "HistoryChartBench.h"
#include "Models/History/UnixTime.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerPlot.h"

namespace pelmox {
namespace {

// `count` readings 10 s apart on battery with wandering component watts; `gaps` idle hours
// spread evenly. `seed` shifts every value, so two seeds give the same ends and other content.
std::vector<PowerSample> windowOfSamples(int count, int gaps, double seed = 0) {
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
        sample.ecpuW = 0.6 + 0.2 * wave;
        sample.pcpuW = 5 + 3 * wave;
        sample.gpuW = 1.5 + wave;
        sample.aneW = 0.1;
        sample.dramW = 0.8 + 0.2 * wave;
        sample.wattage = -(12 + 4 * wave);
        sample.precededByGap = gap;
        samples.push_back(sample);
    }
    return samples;
}

ComponentPowerChartInputs inputsOf(const std::vector<PowerSample>& samples) {
    return chartbench::inputsOf<ComponentPowerChartInputs>(samples);
}

ComponentPowerChartInputs windowOf(const benchmark::State& state, double seed = 0) {
    return inputsOf(windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), seed));
}

void derive(benchmark::State& state) {
    const ComponentPowerChartInputs windows[] = {windowOf(state, 0), windowOf(state, 1)};
    ComponentPowerChartModel model;
    chartbench::deriveRounds(state, model, windows);
}
BENCHMARK(derive)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void draw(benchmark::State& state, bool stacked) {
    ComponentPowerChartModel model;
    model.setSettings({true, stacked, true});
    model.setInputs(windowOf(state));
    chartbench::drawRounds<ComponentPowerPlot>(state, model);
}
BENCHMARK_CAPTURE(draw, stacked, true)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, outlines, false)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void plotScene(benchmark::State& state) {
    ComponentPowerChartModel model;
    model.setSettings({true, true, true});
    model.setInputs(windowOf(state));
    chartbench::sceneRounds<ComponentPowerPlot>(state, model);
}
BENCHMARK(plotScene)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void refresh(benchmark::State& state) {
    const auto samples = windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ComponentPowerChartModel model;
    model.setSettings({true, true, true});
    model.setInputs(inputsOf(samples));
    const ComponentPowerChartInputs copies[] = {inputsOf(samples), inputsOf(samples)};
    chartbench::refreshRounds<ComponentPowerPlot>(state, model, copies);
}
BENCHMARK(refresh)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
