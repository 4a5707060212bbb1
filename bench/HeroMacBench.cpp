// One frame of the hero's Mac with its internals into a 1000 x 420 image: the body, ports, name,
// system pill, battery module and thermal badge drawn on a QPainter canvas, then the recorded
// pulse and effects replayed over it, as the hero's canvas does on every tick. The text cache is
// warm after the first frame, as on a steady dashboard. Goal: well under 8 ms, the budget of the
// whole picture.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/MacPicture.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QPainterCanvas.h"

namespace pelmox {
namespace {

constexpr int kWidth = 1000, kHeight = 420;

void paintMac(benchmark::State& state, double scale, PowerPhase phase, double batteryWatts) {
    QImage image(QSize(kWidth, kHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    DisplayState display = DisplayState::loading();
    display.batteryPercent = "64%";
    display.batteryPercentageRaw = 64;
    display.phase = phase;
    display.thermalStateText = "Serious";
    display.thermalStateColor = ThemeNSColors::orange();
    HeroTextCache cache;
    PulseJobStore pulses;
    double time = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterCanvas canvas(painter, Appearance::dark);
        HeroCanvasText text(canvas, cache, 1);
        HeroFrame frame{text, pulses, display, MacModel::macBookPro, false};
        pulses.begin();
        drawMacPicture(frame, macBodyRect({kWidth, kHeight}, 210), 42, batteryWatts);
        pulses.commit();
        pulses.replay(canvas, time, [&](const PulseJobStore::Job& job, double at) {
            strokeFlowingPulse(painter, job.segments, job.color, Appearance::dark, at, job.reversed, false,
                               FlowingPulseStyle::standard());
        });
        time += 1.0 / 60;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["text_misses"] = static_cast<double>(cache.misses);
}

void BM_HeroMacCharging(benchmark::State& state) { paintMac(state, 1, PowerPhase::charging, 18); }
void BM_HeroMacChargingRetina(benchmark::State& state) { paintMac(state, 2, PowerPhase::charging, 18); }
void BM_HeroMacThermalDraining(benchmark::State& state) { paintMac(state, 1, PowerPhase::thermalHold, -20); }

BENCHMARK(BM_HeroMacCharging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeroMacChargingRetina)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeroMacThermalDraining)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox
