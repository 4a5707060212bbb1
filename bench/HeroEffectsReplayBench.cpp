// One frame of the hero's effects layer: the base picture is not drawn, only the 40 pulse jobs
// and 20 animated effects the last base pass recorded are replayed over a 650 x 420 canvas
// (the picture's column on a 1000-point card), as the 60 Hz timer does while the dashboard is
// active. Goal: under 1 ms a frame.

#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>
#include <QPainter>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/PulseJobStore.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QPainterCanvas.h"

namespace pelmox {
namespace {

constexpr int kWidth = 650, kHeight = 420;

// 40 cables of three segments each (an orthogonal run with a step), and 20 breathing dots.
void record(PulseJobStore& store) {
    store.begin();
    for (int i = 0; i < 40; ++i) {
        const double y = 10 + i * 10;
        store.add({.segments = {{{100, 210}, {300, 210}}, {{300, 210}, {300, y}}, {{300, y}, {620, y}}},
                   .color = ThemeColors::blue(),
                   .reversed = i % 2 == 1,
                   .phase = 0.7 * i});
    }
    for (int i = 0; i < 20; ++i) {
        const CanvasPoint at{320, 10 + i * 20.0};
        store.addEffect([at](Canvas& canvas, double time) {
            const double breathe = 0.5 + 0.5 * std::sin(time * 2.4);
            canvas.strokeArc(at, 3 + 2 * breathe, 0, 360, true,
                             {.color = ThemeColors::blue(), .opacity = 0.2 + 0.3 * breathe, .width = 1.5});
        });
    }
    store.commit();
}

void BM_HeroEffectsReplay(benchmark::State& state) {
    QImage image(QSize(kWidth, kHeight), QImage::Format_ARGB32_Premultiplied);
    PulseJobStore store;
    record(store);
    double time = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter, Appearance::dark);
        store.replay(canvas, time, [&](const PulseJobStore::Job& job, double at) {
            strokeFlowingPulse(painter, job.segments, job.color, Appearance::dark, at, job.reversed, false,
                               FlowingPulseStyle::standard());
        });
        time += 1.0 / 60;
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_HeroEffectsReplay)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox
