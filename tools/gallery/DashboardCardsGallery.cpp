/*
 * Builds gallery entries that each show one dashboard card on made-up data. When an entry is
 * rendered, its function first writes a display state and a reading into the workspace's view
 * model and, for the charted cards, fills the history and energy caches too. It then constructs a
 * DashboardCardPage, which makes the card's body from an environment built around that view model.
 * The page reads the display state during construction, so the data has to be in place before it.
 * fillDashboardCardData() and galleryUptimeSeconds() also serve the page of the whole dashboard
 * window.
 */
#include "DashboardCardsGallery.h"

#include <memory>

#include <QVBoxLayout>
#include <QWidget>

#include "ChartFixture.h"
#include "EnergyChartGallery.h"
#include "GalleryFixtures.h"
#include "Models/Settings/DevMode.h"
#include "Models/Settings/TextScaleStore.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/Settings/SettingsManager.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/AdapterCardValues.h"
#include "ViewModels/Dashboard/BatteryCardValues.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/ChartCardBodies.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Dashboard/EnergyCardBodies.h"
#include "Views/Dashboard/MetricCardBody.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox::gallery {
namespace {

// Width of the card alone; the page adds a margin of 16 on either side and so comes to 559.
constexpr int dashboardCardPageWidth = 527;

// A card of the dashboard in its frame, with the environment its body reads kept alongside.
class DashboardCardPage final : public QWidget {
  public:
    using MakeBody = std::function<QWidget*(const DashboardEnvironment&)>;

    // Expects the view model to be filled already. The text scale and the uptime are settled
    // before makeBody() runs, so the body never sees other values first.
    DashboardCardPage(GalleryWorkspace& workspace, const char* id, int height, MakeBody makeBody,
             std::optional<std::string> chip = std::nullopt, TextScale textScale = TextScale::m)
        : devMode_(workspace.defaults()),
          environment_{workspace.viewModel(), workspace.settings(), NotificationCenter::shared(), TooltipState::shared(),
                       devMode_, services_} {
        // A fixed uptime in place of the machine's own keeps the time estimates the same from run
        // to run.
        services_.systemUptime = galleryUptimeSeconds;
        // The store gets its values before the HostEnvironment is built on it, so both start from
        // the same text size.
        textScale_.multiplier.set(multiplier(textScale));
        textScale_.dynamicTypeSize.set(dynamicTypeSize(textScale));
        host_ = new HostEnvironment(*this, dynamicTypeSize(textScale), textScale_);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        // The id has to name a card that findDashboardCard() knows, because the result is
        // dereferenced right below.
        DashboardGridItem item{findDashboardCard(id)};
        if (item.card->accessory == DashboardHeaderAccessory::chargeRange) {
            // Taken once from the display state of this moment: a state set after the page is
            // built would not change this header accessory.
            item.chargeRange = chargeRangeAccessory(workspace.viewModel().displayState.get());
        }
        item.windowChip = std::move(chip);
        auto* card = new DashboardCardView(item, makeBody(environment_), this);
        card->setFixedSize(dashboardCardPageWidth, height);
        layout->addWidget(card);
        // 32 is the left and right (or top and bottom) margin of 16 together: a card of height 560
        // gives a page of 559 x 592.
        setFixedSize(dashboardCardPageWidth + 32, height + 32);
    }

    // The environment goes before the store it follows.
    ~DashboardCardPage() override { delete host_; }

  private:
    // Created in the constructor's body, once textScale_ holds the page's values, and deleted
    // explicitly by the destructor.
    HostEnvironment* host_ = nullptr;
    TextScaleStore textScale_;  // the page's own, so a large scale stays on its page
    DevMode devMode_;
    DashboardServices services_;
    // Declared last because members are initialised in order of declaration and this one is built
    // from devMode_ and services_.
    DashboardEnvironment environment_;
};

using Reading = std::optional<PowerState>;

// Publishes the display state and the reading together; the caller passes a matching pair, such as
// drainingState() with drainingReading(). The day's charge range is written over whatever
// `display` carried, so that text is the same in each card's state.
void useCardReading(GalleryWorkspace& workspace, DisplayState display, Reading reading) {
    display.dailySocRangeText = "Today: 41% \u2014 87%";
    display.dailySocRangeColor = ThemeColors::green();
    workspace.viewModel().displayState.set(std::move(display));
    workspace.viewModel().currentState.set(std::move(reading));
}

// An entry for the cards made of metric rows. `fill` runs at rendering time, not when the list of
// entries is built, and comes before the page because the page's header reads the display state.
// `id` is kept as a bare pointer, so it must outlive the entry, as the string literals passed here
// do.
GalleryEntry metricCardEntry(const char* name, const char* description, const char* id, int height,
                        std::function<void(GalleryWorkspace&)> fill) {
    return {name, description, 1, [id, height, fill](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                fill(workspace);
                PowerViewModel& viewModel = workspace.viewModel();
                // As a std::string the id is compared by its text below; comparing two const char*
                // would compare addresses.
                const std::string card(id);
                return std::make_unique<DashboardCardPage>(workspace, id, height, [&viewModel, card](const DashboardEnvironment&) {
                    // The body gets a function instead of finished content: each call reads the
                    // view model again, so the rows follow its present state. The view model is
                    // captured by reference and must outlive the body.
                    return new MetricCardBody(viewModel, [&viewModel, card]() -> MetricCardContent {
                        const DisplayState display = viewModel.displayState.get();
                        const auto reading = viewModel.currentState.get();
                        if (card == "battery") return BatteryCardValues::batteryCard(display, reading, galleryUptimeSeconds());
                        if (card == "adapter") return AdapterCardValues::adapterCard(reading, display, galleryUptimeSeconds());
                        // An id other than "battery" or "adapter" ends up here, so a new kind of
                        // metric card needs its own branch above.
                        return BatteryCardValues::lifetimeCard(display);
                    });
                });
            }};
}

// An entry for the cards with a body of their own. They share the charging state on the adapter;
// `withData` decides whether there is anything to chart, which lets one body be shown both filled
// and in its waiting form. The arguments are captured by value since the entry is rendered long
// after this call returns.
GalleryEntry bodyCardEntry(const char* name, const char* description, const char* id, int height, bool withData,
                      DashboardCardPage::MakeBody makeBody, std::optional<std::string> chip = std::nullopt,
                      TextScale textScale = TextScale::m) {
    return {name, description, 1,
            [id, height, withData, makeBody, chip, textScale](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                useCardReading(workspace, withLongTermFacts(withAdapterFacts(chargingState())), chargingReading());
                // Has to come before the page is made, so that the body finds the caches filled
                // when it is constructed.
                if (withData) fillDashboardCardData(workspace);
                return std::make_unique<DashboardCardPage>(workspace, id, height, makeBody, chip, textScale);
            }};
}

}  // namespace

// 97,200 s for the 27 hours and 720 s for the 12 minutes, 97,920 s in all.
double galleryUptimeSeconds() { return 27 * 3600 + 12 * 60; }

// Replaces each cache with a map of a single key, the window selected in the settings. It leaves
// the display state and the current reading alone; callers set those themselves.
void fillDashboardCardData(GalleryWorkspace& workspace) {
    PowerViewModel& viewModel = workspace.viewModel();
    // Read once and used as the key throughout. If the settings move to another window afterwards,
    // the caches hold no entry for it until this is called again.
    const HistoryTimeScale scale = workspace.settings().settings.get().historyTimeScale;
    const auto fixture = readFixture(chartFixtureDirectory() / "component-power-stacked.json");
    // Just the samples are taken from the fixture; its width and chart settings play no part here.
    const PowerSampleList samples = componentPowerInputs(fixture).samples;
    viewModel.historicalCache.set({{scale, samples}});
    HistoricalCoverageSummary coverage;
    // Collected and missing time add up to 3600 s, one hour; the 1200 s asleep are not part of
    // that sum.
    coverage.collectedSeconds = 3130;
    coverage.missingSeconds = 470;
    coverage.sleepingSeconds = 1200;
    viewModel.historicalCoverageCache.set({{scale, coverage}});
    const ProcessEnergyChartInputs apps = fourConsumersWithGap();
    viewModel.processEnergyCache.set({{scale, apps.data}});
    viewModel.processEnergySummaryCache.set({{scale, apps.summaries}});
    EnergySeries agents;
    EnergySummaries agentSummaries;
    // The agents borrow the energy of two apps. Both names must be keys of the data and of the
    // summaries, because at() throws std::out_of_range for a name it lacks.
    for (const char* name : {"Google Chrome Helper (Renderer)", "Xcode"}) {
        const std::string agent = std::string(name) == "Xcode" ? "claude-code" : "ollama";
        agents[agent] = apps.data.at(name);
        agentSummaries[agent] = apps.summaries.at(name);
        // The summary was copied from an app, so its identifier is rewritten to agree with the key
        // it is now stored under.
        agentSummaries[agent].identifier = agent;
    }
    viewModel.aiEnergyCache.set({{scale, agents}});
    viewModel.aiEnergySummaryCache.set({{scale, agentSummaries}});
}

std::vector<GalleryEntry> dashboardCardEntries() {
    const auto charging = [](GalleryWorkspace& workspace) {
        useCardReading(workspace, withLongTermFacts(withAdapterFacts(chargingState())), chargingReading());
    };
    const auto draining = [](GalleryWorkspace& workspace) {
        useCardReading(workspace, withLongTermFacts(drainingState()), drainingReading());
    };
    // Drops the diagnostics and, unlike `draining`, adds no long-term facts, which leaves the
    // lifetime card without figures to show.
    const auto noDiagnostics = [](GalleryWorkspace& workspace) {
        DisplayState state = drainingState();
        state.diagnostics = std::nullopt;
        useCardReading(workspace, state, drainingReading());
    };
    using Chart = HistoricalChartCardBody::Chart;
    return {
        metricCardEntry("dashboard-card-battery-draining",
                   "The battery card on battery: eight rows, then uptime and both estimates", "battery", 560, draining),
        metricCardEntry("dashboard-card-battery-charging", "The battery card on the adapter: it ends after Health",
                   "battery", 420, charging),
        metricCardEntry("dashboard-card-lifetime", "The lifetime statistics card with the pack's figures", "lifetimeStats",
                   300, draining),
        metricCardEntry("dashboard-card-lifetime-waiting", "The lifetime statistics card before any figures",
                   "lifetimeStats", 300, noDiagnostics),
        metricCardEntry("dashboard-card-adapter",
                   "The power adapter card on a 96 W Apple charger with profiles and the time estimates", "adapter",
                   560, charging),
        metricCardEntry("dashboard-card-adapter-unplugged", "The power adapter card on battery: six N/A rows", "adapter",
                   340, draining),
        bodyCardEntry("dashboard-card-system-power-live", "System power before the window has two samples: live breakdown",
                 "systemPower", 520, false,
                 [](const DashboardEnvironment& environment) { return new SystemPowerCardBody(environment); }),
        bodyCardEntry("dashboard-card-system-power", "System power charted over the window with its coverage caption",
                 "systemPower", 520, true,
                 [](const DashboardEnvironment& environment) { return new SystemPowerCardBody(environment); }),
        bodyCardEntry("dashboard-card-power-flow", "Power flow charted over the window with its coverage caption",
                 "powerFlow", 460, true,
                 [](const DashboardEnvironment& environment) {
                     return new HistoricalChartCardBody(environment, Chart::powerFlow);
                 }),
        bodyCardEntry("dashboard-card-battery-level-collecting", "Battery level without samples: Collecting data",
                 "batteryLevel", 220, false,
                 [](const DashboardEnvironment& environment) {
                     // The same body as in the charted entry below; what makes it wait for data is
                     // `withData` being false, and the card is lower to suit.
                     return new HistoricalChartCardBody(environment, Chart::batteryLevel);
                 }),
        bodyCardEntry("dashboard-card-battery-level", "Battery level charted with its coverage caption", "batteryLevel",
                 300, true,
                 [](const DashboardEnvironment& environment) {
                     return new HistoricalChartCardBody(environment, Chart::batteryLevel);
                 }),
        bodyCardEntry("dashboard-card-battery-level-xxl",
                 "Battery level at the largest text scale: 100% whole at the scale's top", "batteryLevel", 300, true,
                 [](const DashboardEnvironment& environment) {
                     // Differs from the entry before it in the text scale alone. The chip is
                     // passed as std::nullopt just to reach that last parameter.
                     return new HistoricalChartCardBody(environment, Chart::batteryLevel);
                 },
                 std::nullopt, TextScale::xxl),
        bodyCardEntry("dashboard-card-top-processes", "Top energy consumers: leader, header, rows with activity ticks",
                 "topProcesses", 420, true,
                 [](const DashboardEnvironment& environment) { return new TopProcessesCardBody(environment); },
                 "last 10 min"),
        bodyCardEntry("dashboard-card-top-processes-empty", "Top energy consumers before any energy: header and note",
                 "topProcesses", 160, false,
                 [](const DashboardEnvironment& environment) { return new TopProcessesCardBody(environment); },
                 "last 10 min"),
        bodyCardEntry("dashboard-card-energy-by-app", "Energy by app over the window", "energyByApp", 560, true,
                 [](const DashboardEnvironment& environment) {
                     return new EnergyChartCardBody(environment, EnergyChartCardBody::Kind::apps);
                 }),
        bodyCardEntry("dashboard-card-ai-energy", "AI energy keyed by agent display name", "aiEnergy", 560, true,
                 [](const DashboardEnvironment& environment) {
                     // The same class as the app chart above, switched to agents by its Kind.
                     return new EnergyChartCardBody(environment, EnergyChartCardBody::Kind::aiAgents);
                 },
                 "last 10 min"),
    };
}

}  // namespace pelmox::gallery
