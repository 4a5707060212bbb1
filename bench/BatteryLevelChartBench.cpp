// One paint of the battery level chart: the plot's geometry (BatteryLevelPlot::make) and its
// drawing through the QPainter canvas into a 2x image of a popover-sized plot, as the widget's
// paint event does. A week of samples: at the seven-day scale's 10-minute spacing, and every
// minute (the worst a caller could hand over), both with the nights idle and idle time shown,
// a charge limit and both forecasts. Goal: under 2 ms per paint.
//
// Qt's raster engine hands translucent blends of many spans to its own thread pool and waits
// for them; the canvas fills such areas opaque into a layer instead. The "switches" counter
// (context switches per paint) shows whether a hand-off crept back in.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QImage>
#include <QPainter>

#include "Models/History/UnixTime.h"
#include "ViewModels/Charts/BatteryLevelPlot.h"
#include "ViewModels/Drawing/RecordingCanvas.h"
#include "Views/Drawing/QPainterCanvas.h"

namespace pelmox {
namespace {

constexpr CanvasSize kPlotSize{248, 100};

long contextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Seven days of readings `step` seconds apart with the nights (23:00 to 07:00) idle: on battery
// through the morning, charging in the afternoon, held at the limit in the evening.
std::vector<PowerSample> weekOfSamples(double step) {
    std::vector<PowerSample> samples;
    const double start = 1797206400;  // a midnight, UTC
    bool afterIdle = false;
    for (double t = 0; t < 7 * 86400; t += step) {
        const double hour = std::fmod(t, 86400) / 3600;
        if (hour >= 23 || hour < 7) {
            afterIdle = true;
            continue;
        }
        PowerSample sample;
        sample.timestamp = *dateFromUnixSeconds(start + t);
        sample.externalConnected = hour >= 13;
        sample.isCharging = hour >= 13 && hour < 18;
        sample.batteryPct = hour < 13 ? 95 - (hour - 7) * 8 : std::min(80.0, 47 + (hour - 13) * 9);
        sample.batteryPct += std::sin(t / 997) * 0.3;
        sample.precededByGap = afterIdle;
        afterIdle = false;
        samples.push_back(sample);
    }
    return samples;
}

BatteryLevelChartModel weekModel(double step) {
    BatteryLevelChartInputs inputs;
    inputs.samples = PowerSampleList(weekOfSamples(step));
    inputs.inferredChargeLimit = 80;
    const WallTime last = inputs.samples.back().timestamp;
    const double lastPct = inputs.samples.back().batteryPct;
    inputs.pelmoxForecast = ForecastSeries{{{last, lastPct}, {last + std::chrono::hours(3), 0}}, {}, {}, "Empty in 3h"};
    inputs.systemForecast = ForecastSeries{{{last, lastPct}, {last + std::chrono::hours(4), 0}}, {}, {}, "Empty in 4h"};
    return BatteryLevelChartModel(std::move(inputs), true);
}

void paintWeek(benchmark::State& state) {
    const auto model = weekModel(static_cast<double>(state.range(0)));
    QImage image(static_cast<int>(kPlotSize.width * 2), static_cast<int>(kPlotSize.height * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const long switchesBefore = contextSwitches();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterCanvas canvas(painter, Appearance::dark);
        BatteryLevelPlot::make(model, kPlotSize).draw(canvas);
    }
    state.counters["samples"] = static_cast<double>(model.samples().size());
    state.counters["switches"] = benchmark::Counter(
        static_cast<double>(contextSwitches() - switchesBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(paintWeek)->Arg(600)->Arg(60)->Unit(benchmark::kMillisecond);

// The Qt-free part alone: geometry, breaks, runs and the recorded operations.
void plotWeek(benchmark::State& state) {
    const auto model = weekModel(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        RecordingCanvas canvas;
        BatteryLevelPlot::make(model, kPlotSize).draw(canvas);
        benchmark::DoNotOptimize(canvas.operations.data());
    }
}
BENCHMARK(plotWeek)->Arg(600)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
