// The per-app energy chart with four consumers of 20,000 readings each (3 s apart, about 17
// hours, two idle gaps): the derivation, the memo's check on an unchanged chart, the ranking,
// the plot's geometry (split, smoothed, mapped curves) at a popover's plot size, the first paint
// of its layer, and a hover move: the readout texts and the plot repainted from its layer with
// the hover line, rendered as the screen would get them. Goal: a hover move under 4 ms.

#include <benchmark/benchmark.h>

#include <cmath>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Charts/Energy/EnergyConsumerRanking.h"
#include "ViewModels/Charts/Energy/ProcessEnergyPlot.h"
#include "Views/Charts/ProcessEnergyChartView.h"
#include "Views/Charts/ProcessEnergyPlotWidget.h"
#include "Views/Drawing/QPainterCanvas.h"

#include <QTemporaryDir>

namespace pelmox {
namespace {

constexpr int kPoints = 20000;
constexpr CanvasSize kPlotSize{290, 160};

WallTime benchStart() { return *dateFromUnixSeconds(1797206400); }

// Four consumers; no readings for an hour after 4 h and for two hours after 11 h.
ProcessEnergyChartInputs fourLongSeries() {
    ProcessEnergyChartInputs inputs;
    inputs.timeScale = HistoryTimeScale::today;
    const char* names[] = {"Google Chrome Helper (Renderer)", "Xcode", "Safari", "WindowServer"};
    for (int c = 0; c < 4; ++c) {
        std::vector<EnergySeriesPoint> points;
        points.reserve(kPoints);
        double t = 0;
        for (int i = 0; i < kPoints; ++i) {
            if (i == 4800 || i == 12000) t += 3600 * (i == 4800 ? 1 : 2);
            const double watts = (4 - c) * (1 + 0.5 * std::sin(t / (600 + 100 * c))) +
                                 0.3 * std::sin(t / 7.0 + c);
            points.emplace_back(benchStart() + std::chrono::milliseconds(static_cast<long>(t * 1000)),
                                std::max(0.0, watts));
            t += 3;
        }
        inputs.data[names[c]] = std::move(points);
    }
    return inputs;
}

const ProcessEnergyChartInputs& benchInputs() {
    static const ProcessEnergyChartInputs inputs = fourLongSeries();
    return inputs;
}

void buildDerived(benchmark::State& state) {
    const auto& inputs = benchInputs();
    for (auto _ : state) {
        auto derived = ProcessEnergyDerived::build(inputs.data, inputs.summaries, state.range(0) != 0,
                                                   benchStart());
        benchmark::DoNotOptimize(derived.sortedSeries.data());
    }
}
BENCHMARK(buildDerived)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A chart evaluated again with the same inputs: the memo compares the content.
void modelOnMemoHit(benchmark::State& state) {
    const auto& inputs = benchInputs();
    ProcessEnergyChartModel warm(inputs, true, benchStart());
    for (auto _ : state) {
        ProcessEnergyChartModel model(inputs, true, benchStart());
        benchmark::DoNotOptimize(&model.derived());
    }
}
BENCHMARK(modelOnMemoHit)->Unit(benchmark::kMillisecond);

void rankConsumers(benchmark::State& state) {
    auto inputs = benchInputs();
    int flip = 0;
    for (auto _ : state) {
        // A changed last value each time: the memo misses and ranks again.
        inputs.data["Safari"].back().second = ++flip % 2;
        benchmark::DoNotOptimize(EnergyConsumerRanking::rankedConsumers(inputs.data, {}, 8).data());
    }
}
BENCHMARK(rankConsumers)->Unit(benchmark::kMillisecond);

void plotGeometry(benchmark::State& state) {
    const ProcessEnergyChartModel model(benchInputs(), state.range(0) != 0, benchStart());
    for (auto _ : state) {
        auto plot = ProcessEnergyPlot::make(model, kPlotSize);
        benchmark::DoNotOptimize(plot.series.data());
    }
}
BENCHMARK(plotGeometry)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The layer as the widget draws it on the first paint or a resize: geometry and painting at 2x.
void firstPaint(benchmark::State& state) {
    const ProcessEnergyChartModel model(benchInputs(), true, benchStart());
    QImage image(static_cast<int>(kPlotSize.width * 2), static_cast<int>(kPlotSize.height * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterCanvas canvas(painter, Appearance::dark);
        ProcessEnergyPlot::make(model, kPlotSize).draw(canvas);
    }
}
BENCHMARK(firstPaint)->Unit(benchmark::kMillisecond);

// A pointer move over the plot: the readout row's texts change and the plot repaints from its
// layer with the dashed line; both rendered at 2x.
void hoverMove(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(std::filesystem::path(dir.path().toStdString()) / "defaults.json");
    SettingsManager settings(defaults);
    ProcessEnergyChartView view(settings, {std::make_shared<VirtualClock>(benchStart()), {}});
    view.setInputs(benchInputs());
    view.resize(340, 700);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    ProcessEnergyPlotWidget& plot = view.plot();
    QWidget* readout = view.findChild<QWidget*>("readoutRow");
    QImage plotImage(plot.size() * 2, QImage::Format_ARGB32_Premultiplied);
    plotImage.setDevicePixelRatio(2);
    QImage readoutImage(readout->size() * 2, QImage::Format_ARGB32_Premultiplied);
    readoutImage.setDevicePixelRatio(2);
    plot.render(&plotImage);  // the layer, once
    const int layersBefore = plot.layerDraws();
    double x = 0;
    for (auto _ : state) {
        x = std::fmod(x + 7.3, plot.width());
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 50), plot.mapToGlobal(QPointF(x, 50)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&plot, &move);
        plot.render(&plotImage);
        readout->render(&readoutImage);
    }
    state.counters["layerDraws"] = plot.layerDraws() - layersBefore;
}
BENCHMARK(hoverMove)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox
