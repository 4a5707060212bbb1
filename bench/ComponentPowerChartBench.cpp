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

#include <QImage>
#include <QPainter>

#include "Models/History/UnixTime.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerPlot.h"
#include "ViewModels/Drawing/RecordingCanvas.h"
#include "Views/Drawing/QPainterCanvas.h"

namespace pelmox {
namespace {

constexpr CanvasSize kPlotSize{560, 180};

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
    ComponentPowerChartInputs inputs;
    inputs.samples = PowerSampleList(samples);
    return inputs;
}

void setWindow(benchmark::State& state) {
    state.counters["samples"] = static_cast<double>(state.range(0));
    state.counters["gaps"] = static_cast<double>(state.range(1));
}

void derive(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int gaps = static_cast<int>(state.range(1));
    // Two windows with the same ends and count, so every round derives afresh.
    const ComponentPowerChartInputs windows[] = {inputsOf(windowOfSamples(count, gaps, 0)),
                                                 inputsOf(windowOfSamples(count, gaps, 1))};
    ComponentPowerChartModel model;
    std::size_t round = 0;
    for (auto _ : state) {
        model.setInputs(windows[round++ % 2]);
        benchmark::DoNotOptimize(model.derived().series.data());
    }
    setWindow(state);
    state.counters["derivations"] =
        benchmark::Counter(static_cast<double>(model.derivationCount()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(derive)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void paint(const ComponentPowerChartModel& model, QImage& image) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, Appearance::dark);
    ComponentPowerPlot::make(model, kPlotSize).draw(canvas);
}

QImage plotImage() {
    QImage image(static_cast<int>(kPlotSize.width * 2), static_cast<int>(kPlotSize.height * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void draw(benchmark::State& state, bool stacked) {
    ComponentPowerChartModel model;
    model.setSettings({true, stacked, true});
    model.setInputs(inputsOf(windowOfSamples(static_cast<int>(state.range(0)),
                                             static_cast<int>(state.range(1)))));
    model.derived();
    QImage image = plotImage();
    for (auto _ : state) paint(model, image);
    setWindow(state);
    state.counters["derivations"] = static_cast<double>(model.derivationCount() - 1);
}
BENCHMARK_CAPTURE(draw, stacked, true)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, outlines, false)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

// The Qt-free part of a draw alone: geometry, runs, paths and the recorded operations.
void plotScene(benchmark::State& state) {
    ComponentPowerChartModel model;
    model.setSettings({true, true, true});
    model.setInputs(inputsOf(windowOfSamples(static_cast<int>(state.range(0)),
                                             static_cast<int>(state.range(1)))));
    for (auto _ : state) {
        RecordingCanvas canvas;
        ComponentPowerPlot::make(model, kPlotSize).draw(canvas);
        benchmark::DoNotOptimize(canvas.operations.data());
    }
    setWindow(state);
}
BENCHMARK(plotScene)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void refresh(benchmark::State& state) {
    const auto samples = windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ComponentPowerChartModel model;
    model.setSettings({true, true, true});
    model.setInputs(inputsOf(samples));
    model.derived();
    const std::size_t before = model.derivationCount();
    // The same content in two other lists, taken in turn: every round hashes the samples.
    const ComponentPowerChartInputs copies[] = {inputsOf(samples), inputsOf(samples)};
    QImage image = plotImage();
    std::size_t round = 0;
    for (auto _ : state) {
        model.setInputs(copies[round++ % 2]);
        paint(model, image);
    }
    setWindow(state);
    state.counters["derivations"] = static_cast<double>(model.derivationCount() - before);
}
BENCHMARK(refresh)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
