/*
 * Builds the gallery pages that show the live power views over readings taken from a simulated
 * Mac. An entry holds a name, a description and a callback; the callback makes a fresh fixed-width
 * page, creates the view as its child, hands it the inputs and returns the page as owner. The
 * helpers take plain functions rather than values, so no reading is taken while the list is put
 * together. The two sets of readings live in function-local statics, so pages built later reuse
 * what the first one loaded.
 */
#include "LiveChartGallery.h"

#include <chrono>
#include <memory>

#include <QLabel>
#include <QVBoxLayout>

#include "Platform/Concurrency/VirtualClock.h"
#include "SimulatedMacReadings.h"
#include "Views/Charts/Live/ComponentPowerView.h"
#include "Views/Charts/Live/PowerFlowView.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/DeviceTopologyView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox::gallery {
namespace {

using namespace std::chrono_literals;

// The default width of column(). The pages with a power-flow diagram pass 308 instead.
constexpr int liveColumn = 340;

// The pulses half-way along their links: 0.35 of a 4.5 s cycle after a whole number of cycles.
std::shared_ptr<Clock> galleryClock() {
    // 0.35 × 4500 ms = 1575 ms. The sum lands at that point of the cycle only if the default start
    // falls on a whole number of cycles, so a change to the cycle's length or to the start needs a
    // new offset here.
    return std::make_shared<VirtualClock>(VirtualClock::defaultWallStart() + 1575ms);
}

const SimulatedMacReadings& builtIn() {
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid for the callbacks that run later.
    static const SimulatedMacReadings readings = readSimulatedMac();
    return readings;
}

const SimulatedMacReadings& withHubChain() {
    // A static of its own, so the change made by addHubChain does not reach the readings that
    // builtIn() hands out.
    static const SimulatedMacReadings readings = readSimulatedMac(addHubChain);
    return readings;
}

ComponentPowerInputs breakdownInputs(const SimulatedMacReadings& r) {
    ComponentPowerInputs inputs;
    inputs.componentPower = r.components;
    // The average repeats the present load, so the two figures on the page agree with each other.
    inputs.averageWatts = r.systemLoad_W;
    inputs.systemConsumption_W = r.systemLoad_W;
    inputs.sessionEnergy_Wh = 3.42;
    inputs.lifetimeEnergy_Wh = 1843.6;
    inputs.systemPowerRails = r.rails;
    // Positive wattage flows into the battery. The half-watt threshold keeps a trickle from
    // counting as charging: 45.6 W does, 0.1 W and -8.4 W do not.
    inputs.batteryIsCharging = r.batteryWattage > 0.5;
    return inputs;
}

PowerFlowInputs flowInputs(const SimulatedMacReadings& r) {
    // Designated initialisers must follow the order in which PowerFlowInputs declares its fields,
    // so reordering the struct breaks this and the rows in flowStates().
    return {.inputPower = r.systemPowerIn_W,
            .inputRatedPower = r.adapterRating_W,
            .systemLoad = r.systemLoad_W,
            .componentPower = r.components,
            .batteryWattage = r.batteryWattage,
            .phase = r.phase};
}

// The page comes back with its layout installed, and callers add their views through
// page->layout(). The layout belongs to the page, so the returned pointer is the one thing to
// keep.
std::unique_ptr<QWidget> column(int width = liveColumn) {
    auto page = std::make_unique<QWidget>();
    page->setFixedWidth(width);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(6);
    return page;
}

GalleryEntry breakdownEntry(const char* name, const char* description,
                            std::optional<ComponentPowerInputs> (*inputs)()) {
    // The captured function runs when the page is built, not when the entry is made. If it returns
    // no value, setInputs is skipped and the view stays as constructed, which is how the waiting
    // page gets its look.
    return {name, description, 2, [inputs](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                auto page = column();
                auto* view = new ComponentPowerView(page.get());
                if (auto given = inputs()) view->setInputs(*given);
                page->layout()->addWidget(view);
                return page;
            }};
}

GalleryEntry flowEntry(const char* name, const char* description, const SimulatedMacReadings& (*readings)()) {
    return {name, description, 2, [readings](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                auto page = column(308);
                // The diagram gets a clock of its own at a set instant, so its pulses start from
                // the same place on each build.
                auto* view = new PowerFlowView(workspace.settings(), galleryClock(), page.get());
                view->setInputs(flowInputs(readings()));
                page->layout()->addWidget(view);
                return page;
            }};
}

GalleryEntry topologyEntry(const char* name, const char* description, DeviceTopology (*topology)()) {
    return {name, description, 2, [topology](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                // Calls the captured function when the page is built and hands its topology
                // straight to the view; an empty DeviceTopology takes the same path as a full one.
                auto page = column();
                auto* view = new DeviceTopologyView(page.get());
                view->setTopology(topology());
                page->layout()->addWidget(view);
                return page;
            }};
}

// Every battery status and link of the diagram, one phase a row, with the phase's name above.
std::unique_ptr<QWidget> flowStates(GalleryWorkspace& workspace) {
    struct Row {
        const char* caption;
        PowerFlowInputs inputs;
    };
    // Battery wattage is positive into the battery and negative out of it, and the figures have to
    // fit the phase: when supplementing, 27.0 W from the adapter and 11.0 W from the battery make
    // the 38.0 W load. Fields left out keep the struct's defaults, so the last row gives an
    // adapter rating without an input power.
    const Row rows[] = {
        {"Charging from a 96 W adapter", {.inputPower = 61.2, .inputRatedPower = 96.0, .systemLoad = 14.5,
                                          .batteryWattage = 45.6, .phase = PowerPhase::charging}},
        {"On battery", {.systemLoad = 8.4, .batteryWattage = -8.4, .phase = PowerPhase::draining}},
        {"Supplementing a weak adapter", {.inputPower = 27.0, .systemLoad = 38.0, .batteryWattage = -11.0,
                                          .phase = PowerPhase::supplementing}},
        {"Held at the charge limit", {.inputPower = 12.0, .systemLoad = 11.6, .batteryWattage = 0.1,
                                      .phase = PowerPhase::chargeLimitHold}},
        {"Thermal hold, still charging", {.inputPower = 20.0, .systemLoad = 16.0, .batteryWattage = 3.0,
                                          .phase = PowerPhase::thermalHold}},
        {"Boot surge", {.inputPower = 40.0, .systemLoad = 25.0, .batteryWattage = 12.0, .phase = PowerPhase::bootSurge}},
        {"Full, rated adapter only", {.inputRatedPower = 67.0, .systemLoad = 9.0, .batteryWattage = 0.0,
                                      .phase = PowerPhase::full}},
    };
    auto page = column(308);
    for (const auto& row : rows) {
        auto* caption = new TokenLabel(SystemColors::secondaryLabel(), page.get());
        caption->setText(QString::fromUtf8(row.caption));
        caption->setContentsMargins(8, 4, 0, 0);
        setScaledFont(*caption, {11});
        page->layout()->addWidget(caption);
        // Built inside the loop with a new clock at the same instant, so the pulses stand equally
        // far along in each row.
        auto* view = new PowerFlowView(workspace.settings(), galleryClock(), page.get());
        view->setInputs(row.inputs);
        page->layout()->addWidget(view);
    }
    return page;
}

}  // namespace

std::vector<GalleryEntry> liveChartEntries() {
    // The lambdas capture nothing, which lets them convert to the function pointers the helpers
    // take. builtIn and withHubChain are passed without being called, and flowStates serves
    // directly as a page callback because its figures are written out in its own table.
    std::vector<GalleryEntry> entries{
        breakdownEntry("component-breakdown", "Live component breakdown, the simulated Mac's built-in machine",
                       [] { return std::optional(breakdownInputs(builtIn())); }),
        breakdownEntry("component-breakdown-hub-chain", "Live component breakdown, a chain of hubs on port 4",
                       [] { return std::optional(breakdownInputs(withHubChain())); }),
        breakdownEntry("component-breakdown-waiting", "Live component breakdown before the first reading",
                       [] { return std::optional<ComponentPowerInputs>(); }),
        flowEntry("power-flow", "Power-flow diagram, the simulated Mac's built-in machine", builtIn),
        flowEntry("power-flow-hub-chain", "Power-flow diagram, a chain of hubs on port 4", withHubChain),
        {"power-flow-states", "Power-flow diagram in each battery state", 2, flowStates},
        topologyEntry("device-topology", "Device list, the simulated Mac's built-in peripherals",
                      [] { return builtIn().topology; }),
        topologyEntry("device-topology-hub-chain", "Device list with a chain of hubs on port 4 (a device named <b>x</b>)",
                      [] { return withHubChain().topology; }),
        topologyEntry("device-topology-empty", "Device list with nothing attached", [] { return DeviceTopology{}; }),
    };
    return entries;
}

}  // namespace pelmox::gallery
