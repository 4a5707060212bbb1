// The power flow chart at 2 000 and 10 000 samples, with no idle gap and with 50, shown:
//   derive  – a host hands a new window: the samples' fingerprint, the three series, the
//             symmetric scale and the time axis (PowerFlowChartModel::setInputs + derived()).
//             Goal at 10 000 samples: under 10 ms.
//   draw    – one paint of a dashboard-sized plot through the QPainter canvas into a 2x image:
//             geometry, net areas, runs, paths and their strokes and fills, smoothed and
//             straight. The net power wanders across the hold band, so the net line and area
//             change colour often. Goal at 10 000 samples: under 5 ms.
//   refresh – the host hands the same samples again in a new list and the plot is painted:
//             the "derivations" counter must stay 0.

#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>
#include <QPainter>

#include "Models/History/UnixTime.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"
#include "ViewModels/Drawing/RecordingCanvas.h"
#include "Views/Drawing/QPainterCanvas.h"

namespace pelmox {
namespace {

constexpr CanvasSize kPlotSize{560, 180};

// `count` readings 10 s apart on external power, the net power wandering between charging,
// holding and draining around a load of about 15 W; `gaps` idle hours spread evenly. `seed`
// shifts every value, so two seeds give the same ends and other content.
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
        sample.wattage = 6 * wave + 2 * std::sin(i * 0.7 + seed);
        const double load = 15 + 4 * wave;
        // Every seventh reading lacks the input measure, as on a busy adapter.
        if (i % 7 != 0) sample.powerInW = std::max(0.0, load + sample.wattage);
        sample.externalConnected = true;
        sample.precededByGap = gap;
        samples.push_back(sample);
    }
    return samples;
}

PowerFlowChartInputs inputsOf(const std::vector<PowerSample>& samples) {
    PowerFlowChartInputs inputs;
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
    const PowerFlowChartInputs windows[] = {inputsOf(windowOfSamples(count, gaps, 0)),
                                            inputsOf(windowOfSamples(count, gaps, 1))};
    PowerFlowChartModel model;
    std::size_t round = 0;
    for (auto _ : state) {
        model.setInputs(windows[round++ % 2]);
        benchmark::DoNotOptimize(model.derived().net.data());
    }
    setWindow(state);
    state.counters["derivations"] =
        benchmark::Counter(static_cast<double>(model.derivationCount()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(derive)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void paint(const PowerFlowChartModel& model, QImage& image) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, Appearance::dark);
    PowerFlowPlot::make(model, kPlotSize).draw(canvas);
}

QImage plotImage() {
    QImage image(static_cast<int>(kPlotSize.width * 2), static_cast<int>(kPlotSize.height * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void draw(benchmark::State& state, bool smoothed) {
    PowerFlowChartModel model;
    model.setSettings({true, smoothed});
    model.setInputs(inputsOf(windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))));
    model.derived();
    QImage image = plotImage();
    for (auto _ : state) paint(model, image);
    setWindow(state);
    state.counters["derivations"] = static_cast<double>(model.derivationCount() - 1);
}
BENCHMARK_CAPTURE(draw, smoothed, true)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, straight, false)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

// The Qt-free part of a draw alone: geometry, areas, runs, paths and the recorded operations.
void plotScene(benchmark::State& state) {
    PowerFlowChartModel model;
    model.setInputs(inputsOf(windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))));
    for (auto _ : state) {
        RecordingCanvas canvas;
        PowerFlowPlot::make(model, kPlotSize).draw(canvas);
        benchmark::DoNotOptimize(canvas.operations.data());
    }
    setWindow(state);
}
BENCHMARK(plotScene)->ArgsProduct({{2000, 10000}, {0, 50}})->Unit(benchmark::kMillisecond);

void refresh(benchmark::State& state) {
    const auto samples = windowOfSamples(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PowerFlowChartModel model;
    model.setInputs(inputsOf(samples));
    model.derived();
    const std::size_t before = model.derivationCount();
    // The same content in two other lists, taken in turn: every round hashes the samples.
    const PowerFlowChartInputs copies[] = {inputsOf(samples), inputsOf(samples)};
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
