// One frame of the live power-flow diagram on a 300 x 90 image (the popover's size) with warm
// caches, at 1x and 2x pixels: the scene for the frame's time, then its boxes, links, pulses
// and texts. Goal: under 1 ms, since it redraws at display rate while visible. The text cache's
// hit rate after warm-up is reported as "hit_rate" (the eight texts of the frame are laid out
// once; every later frame draws them from the cache).
//
// Also the whole widget's paint through render(), and the breakdown and device list models,
// which the hosts rebuild on every publish.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"
#include "ViewModels/Shared/DeviceTopologyList.h"
#include "Views/Charts/Live/PowerFlowPainter.h"
#include "Views/Charts/Live/PowerFlowView.h"

namespace pelmox {
namespace {

constexpr int kWidth = 300, kHeight = 90;

PowerFlowInputs charging() {
    return {.inputPower = 61.2, .inputRatedPower = 96.0, .systemLoad = 14.5, .batteryWattage = 45.6,
            .phase = PowerPhase::charging};
}

QImage image(double scale) {
    QImage picture(QSize(kWidth, kHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    return picture;
}

void BM_PowerFlowFrame(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    QImage picture = image(scale);
    const PowerFlowDiagram diagram(charging(), 1);
    CanvasLabelCache cache;
    RoundedRectSprites sprites;
    double time = 788918400;
    auto frame = [&] {
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto scene = PowerFlowScene::make(diagram, {kWidth, kHeight}, time, false);
        paintPowerFlowScene(painter, scene, cache, &sprites, Appearance::dark, diagram.textMultiplier(), time);
        time += 1.0 / 60;
    };
    for (int warmUp = 0; warmUp < 10; ++warmUp) frame();
    const auto hits = cache.hits(), misses = cache.misses();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(picture.constBits());
    }
    const double newHits = static_cast<double>(cache.hits() - hits);
    const double newMisses = static_cast<double>(cache.misses() - misses);
    state.counters["hit_rate"] = newHits / std::max(1.0, newHits + newMisses);
    state.counters["texts_laid_out"] = static_cast<double>(cache.misses());
}
BENCHMARK(BM_PowerFlowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PowerFlowViewPaint(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(std::filesystem::path(dir.path().toStdString()) / "defaults.json");
    SettingsManager settings(defaults);
    auto clock = std::make_shared<VirtualClock>();
    PowerFlowView view(settings, clock);
    view.setInputs(charging());
    view.resize(kWidth + 8, kHeight);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QImage picture = image(2);
    for (auto _ : state) {
        clock->advance(std::chrono::milliseconds(16));
        picture.fill(Qt::transparent);
        view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_PowerFlowViewPaint)->Unit(benchmark::kMicrosecond);

void BM_BreakdownModel(benchmark::State& state) {
    ComponentPowerInputs inputs;
    inputs.componentPower = ComponentPower{1.2, 2.0, 3.0, 0.5, 0.8, true};
    inputs.systemPowerRails = SystemPowerRails{14.0, -3.0, 31.0, 0.5, 1.2, 2.0};
    inputs.averageWatts = 12;
    inputs.lifetimeEnergy_Wh = 1500;
    for (auto _ : state) {
        const ComponentPowerBreakdown breakdown(inputs);
        benchmark::DoNotOptimize(breakdown.componentRows());
        benchmark::DoNotOptimize(breakdown.summaryRows());
        benchmark::DoNotOptimize(breakdown.barSegments(300));
    }
}
BENCHMARK(BM_BreakdownModel)->Unit(benchmark::kMicrosecond);

void BM_DeviceListRows(benchmark::State& state) {
    DeviceTopology topology;
    for (int port = 1; port <= 4; ++port) {
        DeviceNode hub{.id = "hub" + std::to_string(port), .name = "USB3.1 Hub", .deviceType = USBDevice::DeviceType::hub};
        for (int child = 0; child < 6; ++child) {
            hub.children.push_back({.id = std::to_string(port) + ":" + std::to_string(child), .name = "Device"});
        }
        topology.ports.push_back({port, "Port " + std::to_string(port), {hub}});
    }
    for (auto _ : state) {
        const DeviceTopologyList list(topology);
        benchmark::DoNotOptimize(list.rows().data());
    }
}
BENCHMARK(BM_DeviceListRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox
