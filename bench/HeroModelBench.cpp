// The dashboard hero's model without drawing. Per publish of the view model the hero's body is
// evaluated: the topology memo, the geometry memo and the fingerprint are asked, and the
// picture's key is built and compared with the last one. With devices, Mac, charger and width
// unchanged every memo hits; the "recomputed" counter (rows, keys, geometries, shifts after the
// first evaluation) must stay 0. Goal: a few microseconds.
//
// computeFlowchart is what a memo miss costs: port sides, row facts, sizes, cable length,
// extent, overflow and the centring shift for one width, here for 100 rows (a display hub, three
// docks and a column of single devices on a Mac Studio).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Models/Settings/SandboxConfig.h"
#include "ViewModels/Hero/TopologyCanvasKey.h"
#include "ViewModels/Hero/HeroModel.h"

namespace pelmox {
namespace {

// Every sandbox device on, the dock feeding the peripherals, two wireless devices, charging.
DisplayState publishedState(double watts) {
    SandboxConfig::Values sandbox;
    sandbox.externalMonitor = sandbox.dock = true;
    sandbox.keyboard = sandbox.mouse = sandbox.externalDrive = sandbox.webcam = sandbox.networkAdapter = true;
    DisplayState state = DisplayState::loading();
    state.usbDevices = sandbox.simulatedUSBDevices();
    for (const char* name : {"Magic Trackpad", "MX Master 3"}) {
        WirelessDevice device;
        device.id = name;
        device.name = name;
        device.batteryLevel = 70;
        state.wirelessDevices.push_back(device);
    }
    state.phase = PowerPhase::charging;
    state.connectionType = ConnectionType::magsafe3;
    state.smoothedWattage = watts;
    state.wattageText = "+" + std::to_string(watts) + "W";
    return state;
}

std::uint64_t recomputations(const HeroModel::Counters& c) {
    return c.keyComputations + c.rowRebuilds + c.geometryComputations + c.shiftChanges;
}

void BM_HeroBodyEvaluationPerPublish(benchmark::State& state) {
    // The view model's two alternating publishes, made ahead: the benchmark times the hero.
    const auto a = std::make_shared<const DisplayState>(publishedState(41.5));
    const auto b = std::make_shared<const DisplayState>(publishedState(42.0));
    std::optional<PowerState> reading = PowerState{};
    reading->adapterWatts = 96;
    reading->phase = PowerPhase::charging;
    HeroModel hero;
    HeroDisplay display{a, 1};
    TopologyCanvasKey lastKey;
    hero.evaluate({*display.state, reading, MacModel::macBookPro, 1000, 0, false});
    const std::uint64_t afterFirst = recomputations(hero.counters());
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        display.state = flip ? b : a;
        ++display.generation;
        const HeroEvaluation result = hero.evaluate({*display.state, reading, MacModel::macBookPro, 1000, 0, false});
        TopologyCanvasKey key{display, reading, {}, true, false, true, hero.fingerprint(), 120,
                          hero.adapterTransition().target(), hero.adapterTransition().start(), 0};
        const bool redraw = !(key == lastKey);
        lastKey = std::move(key);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(redraw);
    }
    state.counters["rows"] = static_cast<double>(hero.rows().size());
    state.counters["recomputed"] = static_cast<double>(recomputations(hero.counters()) - afterFirst);
}
BENCHMARK(BM_HeroBodyEvaluationPerPublish)->Unit(benchmark::kMicrosecond);

DeviceNode leaf(const std::string& id) {
    DeviceNode node;
    node.id = id;
    node.name = "Device " + id;
    return node;
}

// 100 rows: a Studio Display with 9 devices, three docks with 14 each, 45 single devices.
HeroRows hundredRows() {
    HeroRows rows;
    DeviceNode display = leaf("display");
    display.name = "Studio Display";
    for (int i = 0; i < 9; ++i) display.children.push_back(leaf("d" + std::to_string(i)));
    flattenNode(display, 0, 1, std::nullopt, rows);
    for (int dock = 0; dock < 3; ++dock) {
        DeviceNode hub = leaf("dock" + std::to_string(dock));
        hub.deviceType = USBDevice::DeviceType::hub;
        for (int i = 0; i < 14; ++i) hub.children.push_back(leaf(hub.id + "-" + std::to_string(i)));
        flattenNode(hub, 0, 2 + dock, std::nullopt, rows);
    }
    for (int i = 0; i < 45; ++i) flattenNode(leaf("p" + std::to_string(i)), 0, 10 + i, std::nullopt, rows);
    return rows;
}

void BM_ComputeFlowchart100Rows(benchmark::State& state) {
    const HeroRows rows = hundredRows();
    const PortLayout& layout = portLayout(MacModel::macStudio);
    const HeroPowerFlags power{true, true, false};
    const HeroConstants constants;
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeFlowchart(rows, layout, power, 1000, constants));
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_ComputeFlowchart100Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
