/*
 * Fills a gallery workspace with one made-up hour of data and builds the whole popover over it.
 * fillOpenPopover() writes the settings, services and view model; an entry then adds its text
 * scale and screen height, and only after that creates the content view from the workspace's
 * environment. hourStart() anchors the power samples, the energy series and the capacity log, and
 * the clock is set one hour later, so the data ends exactly at the present. Energy summaries are
 * worked out from the same points as the series, which keeps the totals in step with the curves.
 */
#include "PopoverOpenGallery.h"

#include <chrono>
#include <cmath>

#include "BatteryHistoryGallery.h"
#include "ChartFixture.h"
#include "GalleryFixtures.h"
#include "MenuBar/PopoverWindow.h"
#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/ScreenInfo.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Popover/PopoverSections.h"

namespace pelmox::gallery {
namespace {

WallTime hourStart() { return galleryDay(14); }

// An hour of readings every 30 s from 14:00: the components wander round their levels; on the
// adapter 30 W more go into the battery.
PowerSampleList hourOfSamples(bool onAdapter) {
    // nlohmann::json turns a brace list of pairs that start with a string into an object, and
    // other lists into arrays. The extra pair of braces round the segment therefore makes an array
    // with one object in it; without it, segments would become an object. The charge figure is the
    // same in both cases, and external alone tells them apart.
    nlohmann::json fixture = {
        {"chart", "componentPower"},
        {"startUnixSeconds", unixSeconds(hourStart())},
        {"segments",
         {{{"minutes", 60},
           {"stepSeconds", 30},
           {"external", onAdapter},
           {"chargeW", 30},
           {"otherW", 3},
           {"components", {{"ecpu", 0.5}, {"pcpu", 4.5}, {"gpu", 1.6}, {"ane", 0.2}, {"dram", 0.8}}},
           {"wobble", 0.4}}}}};
    return componentPowerInputs(fixture).samples;
}

// A consumer sampled every 10 s over the hour.
std::vector<EnergySeriesPoint> consumer(double base, double swing, double period) {
    std::vector<EnergySeriesPoint> points;
    // Both ends are included: 3600 / 10 + 1 = 361 points, with the last one exactly on the hour.
    for (int t = 0; t <= 3600; t += 10) {
        // A slow wave plus a ripple of 15% of its swing. The period is a divisor, not a cycle
        // length: 300 gives a full wave every 2π × 300, or about 1885 s. With base 3.2 and swing
        // 1.2 the draw stays between 1.82 and 4.58 W.
        const double watts = base + swing * std::sin(t / period) + 0.15 * swing * std::sin(t / 7.0);
        // The floor matters once the swing times 1.15 exceeds the base, since a draw below zero
        // would make no sense.
        points.emplace_back(hourStart() + std::chrono::seconds(t), std::max(0.0, watts));
    }
    return points;
}

// The series with summaries of their energy over the hour and their draw now.
void useEnergy(std::map<HistoryTimeScale, EnergySeries>& cache,
               std::map<HistoryTimeScale, EnergySummaries>& summaries, EnergySeries series) {
    EnergySummaries byName;
    for (const auto& [name, points] : series) {
        TrackedEnergySummary summary;
        double wattSeconds = 0;
        // Each point stands for the ten seconds before it, so the sum starts at the second: 361
        // points give 360 intervals, or 3600 s. A steady 2 W gives 7200 Ws, which is 2 Wh. The
        // factor must match the step in consumer(); an empty series or a single point gives zero.
        for (std::size_t i = 1; i < points.size(); ++i) wattSeconds += points[i].second * 10;
        summary.energyWh = wattSeconds / 3600;
        summary.observedDuration = 3600;
        summary.coverageRatio = 0.97;
        // The same figure as the energy because the span is exactly one hour: watt-seconds divided
        // by 3600 s are average watts, and divided by 3600 they are also watt-hours.
        summary.averageWatts = wattSeconds / 3600;
        byName[name] = summary;
    }
    // Moved only now, because the loop above still reads the series. Just the one-hour entries are
    // replaced; other time scales in both maps stay.
    cache[HistoryTimeScale::oneHour] = std::move(series);
    summaries[HistoryTimeScale::oneHour] = std::move(byName);
}

DisplayState openState(bool onAdapter) {
    DisplayState state = onAdapter ? withAdapterFacts(chargingState()) : drainingState();
    state = withHistoryFacts(withLongTermFacts(std::move(state)));
    // The parts add up to 6.9 W, below the 10.2 W system consumption set further down, so the
    // breakdown leaves a remainder of 3.3 W.
    ComponentPower components;
    components.ecpuWatts = 0.5;
    components.pcpuWatts = 4.2;
    components.gpuWatts = 1.4;
    components.aneWatts = 0.1;
    components.dramWatts = 0.7;
    state.componentPower = components;
    state.componentPowerAvg_W = 9.8;
    state.systemConsumption_W = 10.2;
    state.sessionEnergy_Wh = 3.42;
    state.lifetimeEnergy_Wh = 1843.6;
    state.designCycleCount = 1000;
    USBDevice drive;
    drive.id = "0x01100000";
    drive.name = "Portable SSD";
    drive.vendorName = "Samsung";
    drive.speed = USBDevice::USBSpeed::superSpeedPlus;
    drive.deviceType = USBDevice::DeviceType::storage;
    drive.locationID = 0x01100000;
    drive.busPowerUsed_mA = 896;
    state.usbDevices = {drive};
    WirelessDevice mouse;
    mouse.id = "mouse-1";
    mouse.name = "Magic Mouse";
    mouse.category = WirelessDevice::Category::mouse;
    mouse.batteryLevel = 64;
    state.wirelessDevices = {mouse};
    return state;
}

GalleryEntry openEntry(const char* name, const char* description, bool onAdapter, double screenHeight,
                       TextScale textScale = TextScale::m) {
    return {name, description, 2,
            [onAdapter, screenHeight, textScale](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                fillOpenPopover(workspace, onAdapter);
                // Written for the default scale too, so the page does not depend on what the
                // settings held before.
                workspace.settings().settings.modify(
                    [textScale](PelmoxSettings& settings) { settings.textScale = textScale; });
                // The screen must be in the services before popoverEnvironment() is called for the
                // content view.
                workspace.popoverServices().screen = std::make_shared<FixedScreenInfo>(screenHeight);
                auto window = std::make_unique<PopoverWindow>();
                auto* content = new PopoverContentView(workspace.popoverEnvironment());
                content->state().capacityLog = capacityLog(hourStart(), 30, 412);
                // The capacity log was put straight into the content's state after construction,
                // so the sections are asked to refresh and pick it up.
                content->sectionContext().requestRefresh();
                window->setContent(content);
                return window;
            },
            Appearance::dark};
}

}  // namespace

void fillOpenPopover(GalleryWorkspace& workspace, bool onAdapter) {
    workspace.settings().settings.modify([](PelmoxSettings& settings) {
        // Sections are unfolded unless listed here, so an empty set unfolds them all. The time
        // scale set next has to match the oneHour key used for the caches below.
        settings.collapsedSections.clear();
        settings.historyTimeScale = HistoryTimeScale::oneHour;
    });
    workspace.useChargeLimitGate(ChargeGateState::charging);
    PopoverServices& services = workspace.popoverServices();
    services.clock = std::make_shared<VirtualClock>(hourStart() + std::chrono::hours(1));
    services.macModel = [] { return MacModel::macBookPro; };
    PowerViewModel& viewModel = workspace.viewModel();
    viewModel.currentState.set(onAdapter ? chargingReading() : drainingReading());
    viewModel.displayState.set(openState(onAdapter));
    viewModel.historicalCache.set({{HistoryTimeScale::oneHour, hourOfSamples(onAdapter)}});
    HistoricalCoverageSummary coverage;
    // 3420 s collected and 180 s missing make up the full 3600 s, a coverage of 95%.
    coverage.collectedSeconds = 3420;
    coverage.missingSeconds = 180;
    viewModel.historicalCoverageCache.set({{HistoryTimeScale::oneHour, coverage}});
    // Copies of the caches: useEnergy() changes the copies, and they take effect only when they
    // are set again below.
    auto processes = viewModel.processEnergyCache.get();
    auto processSummaries = viewModel.processEnergySummaryCache.get();
    useEnergy(processes, processSummaries,
              {{"Google Chrome Helper (Renderer)", consumer(3.2, 1.2, 300)},
               {"Xcode", consumer(1.8, 0.6, 500)},
               {"Safari", consumer(1.1, 0.5, 200)},
               {"Music", consumer(0.55, 0.1, 900)},
               {"WindowServer", consumer(0.25, 0.05, 400)}});
    // The summaries go in before the series, so that whoever reacts to the new series finds its
    // summaries already there. The agents' caches below keep the same order.
    viewModel.processEnergySummaryCache.set(processSummaries);
    viewModel.processEnergyCache.set(processes);
    auto agents = viewModel.aiEnergyCache.get();
    auto agentSummaries = viewModel.aiEnergySummaryCache.get();
    useEnergy(agents, agentSummaries,
              {{"claude-code", consumer(1.4, 0.5, 250)}, {"ollama", consumer(2.6, 1.4, 600)}});
    viewModel.aiEnergySummaryCache.set(agentSummaries);
    viewModel.aiEnergyCache.set(agents);
}

std::vector<GalleryEntry> popoverOpenEntries() {
    return {
        openEntry("popover-open-battery", "The whole popover on battery, every section unfolded", false, 6000),
        openEntry("popover-open-adapter", "The whole popover on the adapter, every section unfolded", true, 6000),
        openEntry("popover-open-adapter-xxl",
                  "The whole popover on the adapter, every section unfolded, at the largest text scale", true, 6000,
                  TextScale::xxl),
        openEntry("popover-open-900", "The popover on the adapter, every section unfolded, on a screen 900 points high",
                  true, 900),
    };
}

}  // namespace pelmox::gallery
