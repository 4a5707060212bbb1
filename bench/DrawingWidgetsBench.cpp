// One paint of the radial gauge at popover size (the hero's 320 x 100 points, 2x pixels), at
// rest and while the needle springs (with the blurred glow), and one frame of a flowing pulse on
// a three-segment wire. Goal: under 1 ms each, since both redraw at display rate.
//
// While moving, the wattage changes every half second of the gauge's clock (the monitor's
// readings come every 2 s at the most), so every frame has the glow and part of them the
// digits' flips. Qt's raster engine hands fills of many spans to its thread pool and waits; on a
// busy machine compare figures taken pinned to one core (taskset -c N) as well.

#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>
#include <QPainter>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Shared/RadialGaugeView.h"

namespace pelmox {
namespace {

constexpr int kWidth = 320, kHeight = 100;
constexpr double kScale = 2;

QImage popoverImage() {
    QImage image(QSize(kWidth, kHeight) * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    return image;
}

void paintGauge(benchmark::State& state, bool moving) {
    double clock = 0;
    RadialGaugeView gauge(42, ThemeColors::green(), ColorBlindMode::off, 96, true);
    gauge.setTimeSource([&clock] { return clock; });
    gauge.setFixedSize(kWidth, kHeight);
    gauge.setAttribute(Qt::WA_DontShowOnScreen);
    gauge.show();
    QImage image = popoverImage();
    double watts = 42;
    int frame = 0;
    for (auto _ : state) {
        if (moving) {
            if (frame++ % 30 == 0) {
                watts = watts > 0 ? -37 : 42;
                gauge.setWattage(watts);
            }
            clock += 1.0 / 60;
        }
        image.fill(Qt::transparent);
        gauge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_GaugePaintAtRest(benchmark::State& state) {
    paintGauge(state, false);
}
BENCHMARK(BM_GaugePaintAtRest)->Unit(benchmark::kMicrosecond);

void BM_GaugePaintMoving(benchmark::State& state) {
    paintGauge(state, true);
}
BENCHMARK(BM_GaugePaintMoving)->Unit(benchmark::kMicrosecond);

void BM_PulseFrame(benchmark::State& state) {
    QImage image = popoverImage();
    const std::vector<PulseSegment> wire{{{20, 30}, {180, 30}}, {{180, 30}, {210, 70}},
                                         {{210, 70}, {300, 70}}};
    const FlowingPulseStyle style = FlowingPulseStyle::standard();
    double time = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        strokeFlowingPulse(painter, wire, ThemeColors::teal(), Appearance::light, time, false,
                           false, style);
        time = std::fmod(time + 0.016, 3.15);  // stay within the travel
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PulseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox
