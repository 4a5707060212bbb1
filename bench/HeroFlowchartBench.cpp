// One flowchart frame of the hero into a 1000 x 420 image: 30 device rows with two display hubs
// and two docks, the charger, the Mac and every cable, icon and label drawn on a QPainter canvas,
// then the recorded pulses and effects replayed over it, as the hero's canvas does on every
// tick. The text cache is warm after the first frame, as on a steady dashboard. Goal: under 8 ms.

#include <benchmark/benchmark.h>

#include <string>

#include <QImage>
#include <QPainter>

#include "ViewModels/Hero/HeroFlowchart.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QPainterCanvas.h"

namespace pelmox {
namespace {

constexpr int kFlowWidth = 1000, kFlowHeight = 420;

DeviceNode benchDevice(const std::string& id, std::string name, USBDevice::DeviceType type,
                       std::vector<DeviceNode> children = {}) {
    DeviceNode node;
    node.id = id;
    node.name = std::move(name);
    node.deviceType = type;
    node.speed = USBDevice::USBSpeed::superSpeed;
    node.children = std::move(children);
    return node;
}

// Two displays feeding 3 and 2 devices, two docks with 5 and 4, and 12 devices of their own:
// 30 rows.
HeroRows thirtyRows() {
    using T = USBDevice::DeviceType;
    const auto many = [](const std::string& prefix, int count, T type) {
        std::vector<DeviceNode> nodes;
        for (int i = 0; i < count; ++i) {
            nodes.push_back(benchDevice(prefix + std::to_string(i), "Device " + prefix + std::to_string(i), type));
        }
        return nodes;
    };
    HeroRows rows;
    flattenNode(benchDevice("d1", "Apple Studio Display", T::unknown, many("a", 3, T::hid)), 0, 1, std::nullopt, rows);
    flattenNode(benchDevice("d2", "LG UltraFine Display", T::unknown, many("b", 2, T::audio)), 0, 2, std::nullopt,
                rows);
    flattenNode(benchDevice("h1", "CalDigit TS4", T::hub, many("c", 5, T::storage)), 0, 3, std::nullopt, rows);
    flattenNode(benchDevice("h2", "Anker Hub", T::hub, many("e", 4, T::camera)), 0, 4, std::nullopt, rows);
    for (int i = 0; i < 12; ++i) {
        flattenNode(benchDevice("p" + std::to_string(i), "Portable SSD " + std::to_string(i), T::storage), 0, 5 + i,
                    std::nullopt, rows);
    }
    return rows;
}

void paintFlowchart(benchmark::State& state, Appearance appearance) {
    QImage image(kFlowWidth, kFlowHeight, QImage::Format_ARGB32_Premultiplied);
    DisplayState display = DisplayState::loading();
    display.batteryPercent = "64%";
    display.batteryPercentageRaw = 64;
    display.phase = PowerPhase::charging;
    const HeroRows rows = thirtyRows();
    const HeroConstants constants;
    const HeroPowerFlags power = heroPowerFlags(true, hasDisplayHub(rows), ConnectionType::magsafe3);
    const FlowchartGeometry geometry =
        computeFlowchart(rows, portLayout(MacModel::macBookPro), power, kFlowWidth, constants);
    HeroTextCache cache;
    PulseJobStore pulses;
    double time = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterCanvas canvas(painter, appearance);
        HeroCanvasText text(canvas, cache, 1);
        HeroFrame frame{text, pulses, display, MacModel::macBookPro, false};
        pulses.begin();
        drawFlowchart(frame, {.rows = rows,
                              .size = {kFlowWidth, kFlowHeight},
                              .dx = geometry.targetShift,
                              .power = power,
                              .geometry = geometry,
                              .adapterActual = 61.0,
                              .adapterWatts = 96,
                              .sysW = 14,
                              .battW = 18});
        pulses.commit();
        pulses.replay(canvas, time, [&](const PulseJobStore::Job& job, double at) {
            strokeFlowingPulse(painter, job.segments, job.color, appearance, at, job.reversed, false,
                               FlowingPulseStyle::standard());
        });
        time += 1.0 / 60;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["text_misses"] = static_cast<double>(cache.misses);
    state.counters["pulses"] = static_cast<double>(pulses.live().size());
}

void BM_HeroFlowchartDark(benchmark::State& state) {
    paintFlowchart(state, Appearance::dark);
}
void BM_HeroFlowchartLight(benchmark::State& state) {
    paintFlowchart(state, Appearance::light);
}

// The CPU of the whole process: Qt's raster engine hands large blends to its thread pool.
BENCHMARK(BM_HeroFlowchartDark)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_HeroFlowchartLight)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace pelmox
