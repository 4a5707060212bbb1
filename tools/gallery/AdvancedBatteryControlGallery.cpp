/*
 * Builds the gallery entries that show the advanced battery-control card in its different
 * situations. Each entry pairs a small scene value with a builder that runs when the gallery hands
 * it a workspace. The page's constructor writes the scene into its own published helper values and
 * into the workspace's view model and settings, then builds the controller and finally the card,
 * so the card starts from finished data. An optional callback acts on the controller once the card
 * exists. The controller gets raw pointers into the page and the workspace, so the card has to go
 * before the page's members do.
 */
#include "AdvancedBatteryControlGallery.h"

#include <cmath>

#include <QVBoxLayout>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Shared/BatteryControl/AdvancedBatteryControlCardView.h"

namespace pelmox::gallery {
namespace {

using namespace std::chrono_literals;

// What the card reads, set by each entry: the helper's status and state, the present
// temperature and an hour of readings warming towards the threshold.
struct AdvancedCardScene {
    // Chooses between two helper statuses: enabled when true, waiting for approval when false.
    bool enabled = true;
    // Reaches the controller through batteryControlAvailable only; the helper's own
    // controlAvailable answers true in every scene.
    bool available = true;
    bool heatPause = false;
    bool topUpActive = false;
    double temperature = 36.2;
    bool history = true;
};

// The page owns the published values, clock and queue that its controller reads, while the view
// model and settings belong to the workspace, which must therefore outlive the page.
class AdvancedCardPage final : public QWidget {
public:
    AdvancedCardPage(GalleryWorkspace& workspace, const AdvancedCardScene& scene) {
        status.set(scene.enabled ? HelperStatus::enabled() : HelperStatus::requiresApproval());
        HelperState state;
        state.heatPauseActive = scene.heatPause;
        state.topUpActive = scene.topUpActive;
        helperState.set(state);
        PowerViewModel& viewModel = workspace.viewModel();
        // Changes the temperature in place and leaves the other display readings as the workspace
        // holds them.
        viewModel.displayState.modify([&](DisplayState& display) { display.temperatureCelsius = scene.temperature; });
        SettingsManager& settings = workspace.settings();
        // The time scale has to be the key under which the readings are cached below, or the hour
        // of history would not be the one selected. Clearing the rules gives the card an empty
        // list whatever the workspace held before.
        settings.settings.modify([](PelmoxSettings& record) {
            record.historyTimeScale = HistoryTimeScale::oneHour;
            record.smartTopOffRules.clear();
        });
        // Without history the cache is left untouched rather than emptied, so such a scene shows
        // what the workspace already has.
        if (scene.history) viewModel.historicalCache.set({{HistoryTimeScale::oneHour, warmingHour()}});
        AdvancedBatteryControlCardController::Sources sources;
        sources.viewModel = &viewModel;
        sources.settings = &settings;
        sources.clock = clock;
        sources.mainQueue = queue;
        sources.helper.status = &status;
        sources.helper.state = &helperState;
        sources.helper.controlAvailable = [] { return true; };
        // An empty proxy means there is no helper connection, so an action such as the manual
        // top-up finds nothing to send to even though control is reported as available.
        sources.helper.proxy = [] { return std::optional<HelperProxy>(); };
        // Copies the flag into the callback, because the scene is only a constructor argument and
        // the controller may ask later.
        sources.batteryControlAvailable = [available = scene.available] { return available; };
        controller = std::make_shared<AdvancedBatteryControlCardController>(std::move(sources));
        // The page is the card's 380 points plus 12 on either side, 404 in all. Here width is the
        // constant declared below, which hides QWidget::width().
        setFixedWidth(width + 2 * margin);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(margin, margin, margin, margin);
        card = new AdvancedBatteryControlCardView(controller, this);
        layout->addWidget(card);
        // Gives the card its real width and matching height at once, before the layout has run for
        // the first time.
        card->resize(width, card->sizeHint().height());
    }
    // Qt deletes child widgets in the QWidget base destructor, which runs after this class's
    // members are destroyed. Deleting the card here lets it go while the controller and the
    // published values still exist; a deleted child also removes itself from its parent, so it is
    // not deleted twice.
    ~AdvancedCardPage() override { delete card; }

    static constexpr int width = 380;
    static constexpr int margin = 12;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    // Declared before the controller, so it is destroyed after the page's reference to it is
    // released. The initial value is replaced in the constructor before the controller sees it.
    Published<HelperStatus> status{HelperStatus::disabled()};
    Published<std::optional<HelperState>> helperState;
    std::shared_ptr<AdvancedBatteryControlCardController> controller;
    AdvancedBatteryControlCardView* card = nullptr;

private:
    // Sixty readings a minute apart, from 31 °C warming unevenly to 36.2 °C.
    static PowerSampleList warmingHour() {
        std::vector<PowerSample> samples;
        // The readings end at the virtual clock's default start, not at the real time, so the
        // curve is the same on every run. Minute 0 lies 59 minutes before that point and minute 59
        // falls exactly on it.
        const WallTime end = VirtualClock::defaultWallStart();
        for (int minute = 0; minute < 60; ++minute) {
            PowerSample sample;
            sample.timestamp = end - std::chrono::minutes(59 - minute);
            sample.temperatureC = 31 + 5.2 * minute / 59.0 + 0.4 * std::sin(minute / 4.0);
            // The wave would leave the last reading at about 36.5 °C (31 + 5.2 + 0.4 · sin 14.75),
            // so it is pinned to 36.2, the scene's default temperature, and the curve ends at the
            // value the card shows.
            if (minute == 59) sample.temperatureC = 36.2;
            samples.push_back(sample);
        }
        return PowerSampleList(samples);
    }
};

// The scene and the callback are held by value in the builder, so the entry stays usable after
// this call and can build a fresh page each time. The callback may be empty, which is why it is
// tested before use.
GalleryEntry entry(std::string name, std::string description, AdvancedCardScene scene,
                   std::function<void(AdvancedCardPage&)> after = {}) {
    return {std::move(name), std::move(description), 2,
            [scene, after = std::move(after)](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                auto page = std::make_unique<AdvancedCardPage>(workspace, scene);
                if (after) after(*page);
                return page;
            }};
}

}  // namespace

std::vector<GalleryEntry> advancedBatteryControlEntries() {
    return {
        entry("advanced-battery-control-card",
              "Advanced battery-control card, helper enabled: armed at 36.2 °C against 38 °C, an hour of warming "
              "readings, no top-off rules yet",
              {},
              [](AdvancedCardPage& page) {
                  // Runs after the card is built, so the new sailing band and hysteresis pass
                  // through the controller as changes made on a live card would.
                  page.controller->setSailingBand(8);
                  page.controller->setHysteresis(3);
              }),
        entry("advanced-battery-control-card-paused",
              "Advanced battery-control card: heat pause active at 39.4 °C, a top-up running, no history yet",
              {.heatPause = true, .topUpActive = true, .temperature = 39.4, .history = false}),
        entry("advanced-battery-control-card-refused",
              "Advanced battery-control card: a manual top-up clicked while the helper connection is away",
              {}, [](AdvancedCardPage& page) { page.controller->invokeManualTopUp(); }),
        entry("advanced-battery-control-card-setup",
              "Advanced battery-control card, helper not enabled: the row that opens the setup",
              {.enabled = false}),
        entry("advanced-battery-control-card-unavailable",
              "Advanced battery-control card, helper not enabled on a Mac without battery control",
              {.enabled = false, .available = false}),
    };
}

}  // namespace pelmox::gallery
