#pragma once

// The rounds the history charts' benchmarks share, for a chart model (setInputs, derived,
// derivationCount) and its plot (Plot::make(model, size).draw(canvas)). Each benchmark file
// makes its own windows of samples.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include <QImage>
#include <QPainter>

#include "ViewModels/Drawing/RecordingCanvas.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"
#include "Views/Drawing/QPainterCanvas.h"

namespace pelmox::chartbench {

// A chart's inputs holding `samples` and nothing else.
template <typename Inputs>
Inputs inputsOf(const std::vector<PowerSample>& samples) {
    Inputs inputs;
    inputs.samples = PowerSampleList(samples);
    return inputs;
}

// A dashboard-sized plot.
constexpr CanvasSize kPlotSize{560, 180};

// The window's arguments: sample count, idle gaps.
inline void setWindow(benchmark::State& state) {
    state.counters["samples"] = static_cast<double>(state.range(0));
    state.counters["gaps"] = static_cast<double>(state.range(1));
}

// An image of the plot at twice the scale.
inline QImage plotImage() {
    QImage image(static_cast<int>(kPlotSize.width * 2), static_cast<int>(kPlotSize.height * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

// One paint through the QPainter canvas.
template <typename Plot, typename Model>
void paint(const Model& model, QImage& image) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, Appearance::dark);
    Plot::make(model, kPlotSize).draw(canvas);
}

// Hands the model the two windows in turn; with the same ends and count but other content,
// every round derives afresh ("derivations" per round: 1).
template <typename Model, typename Inputs>
void deriveRounds(benchmark::State& state, Model& model, const Inputs (&windows)[2]) {
    std::size_t round = 0;
    for (auto _ : state) {
        model.setInputs(windows[round++ % 2]);
        const auto* derived = &model.derived();
        benchmark::DoNotOptimize(derived);
    }
    setWindow(state);
    state.counters["derivations"] = benchmark::Counter(static_cast<double>(model.derivationCount()),
                                                       benchmark::Counter::kAvgIterations);
}

// Paints the model's plot, its series derived beforehand ("derivations" in the rounds: 0).
template <typename Plot, typename Model>
void drawRounds(benchmark::State& state, const Model& model) {
    model.derived();
    QImage image = plotImage();
    for (auto _ : state) paint<Plot>(model, image);
    setWindow(state);
    state.counters["derivations"] = static_cast<double>(model.derivationCount() - 1);
}

// The Qt-free part of a draw alone: geometry, runs, paths and the recorded operations.
template <typename Plot, typename Model>
void sceneRounds(benchmark::State& state, const Model& model) {
    for (auto _ : state) {
        RecordingCanvas canvas;
        Plot::make(model, kPlotSize).draw(canvas);
        benchmark::DoNotOptimize(canvas.operations.data());
    }
    setWindow(state);
}

// The host hands the same samples again in another list and the plot is painted: every round
// hashes the samples, and "derivations" must stay 0.
template <typename Plot, typename Model, typename Inputs>
void refreshRounds(benchmark::State& state, Model& model, const Inputs (&copies)[2]) {
    model.derived();
    const std::size_t before = model.derivationCount();
    QImage image = plotImage();
    std::size_t round = 0;
    for (auto _ : state) {
        model.setInputs(copies[round++ % 2]);
        paint<Plot>(model, image);
    }
    setWindow(state);
    state.counters["derivations"] = static_cast<double>(model.derivationCount() - before);
}

}  // namespace pelmox::chartbench
