#pragma once

// The rounds the history charts' benchmarks share, for a chart model (setInputs, derived,
// derivationCount) and its plot (Plot::make(model, size).draw(canvas)), painted as the chart's
// widget paints it (ChartPlotWidget). Each benchmark file makes its own windows of samples.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include <QImage>
#include <QPainter>

#include "ViewModels/Charts/ChartPlotMemo.h"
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

// One paint through the QPainter canvas of `plot`.
template <typename Plot>
void paintPlot(const Plot& plot, QImage& image) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, Appearance::dark);
    plot.draw(canvas);
}

// One paint of the model's plot, built afresh.
template <typename Plot, typename Model>
void paint(const Model& model, QImage& image) {
    paintPlot(Plot::make(model, kPlotSize), image);
}

// One paint as the chart's widget paints (ChartPlotWidget): a plot that may be kept between
// paints comes from `memo`, any other is built afresh.
template <typename Plot, typename Model, typename Memo>
void paintAsWidget(const Model& model, QImage& image, Memo& memo) {
    if constexpr (KeptBetweenPaints<Plot>) {
        paintPlot(memo.plot(model, kPlotSize), image);
    } else {
        paint<Plot>(model, image);
    }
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

// Paints the model's plot as its widget does, its series derived beforehand ("derivations" in
// the rounds: 0). A plot kept between paints is built once ("builds": 1).
template <typename Plot, typename Model>
void drawRounds(benchmark::State& state, const Model& model) {
    model.derived();
    QImage image = plotImage();
    ChartPlotMemo<Model, Plot> memo;
    for (auto _ : state) paintAsWidget<Plot>(model, image, memo);
    setWindow(state);
    state.counters["derivations"] = static_cast<double>(model.derivationCount() - 1);
    if constexpr (KeptBetweenPaints<Plot>) state.counters["builds"] = static_cast<double>(memo.builds());
}

// Builds the model's plot afresh and paints it, as the first paint after new series does (their
// derivation left out; "derivations" in the rounds: 0).
template <typename Plot, typename Model>
void buildRounds(benchmark::State& state, const Model& model) {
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
    ChartPlotMemo<Model, Plot> memo;
    std::size_t round = 0;
    for (auto _ : state) {
        model.setInputs(copies[round++ % 2]);
        paintAsWidget<Plot>(model, image, memo);
    }
    setWindow(state);
    state.counters["derivations"] = static_cast<double>(model.derivationCount() - before);
}

}  // namespace pelmox::chartbench
