/*
 * Tests how PopoverContentView turns the view model's values and the settings into sections, and
 * how it switches between the popover and the settings face. The usual path is to set values, pump
 * the main queue so that the view refreshes, and then read the plan's titles or the widgets of a
 * section. A section without anything to show has no widget, so section() can return null. Opening
 * and closing the settings takes effect at once, without a pump. The free functions between the
 * tests reduce widgets to plain strings, or to a pointer that is null when nothing shows.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Desktop/ScreenInfo.h"
#include "Platform/Files/Paths.h"
#include "PopoverContentViewFixture.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/ChartSamples.h"
#include "Support/HeldExecutor.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Charts/ComponentPowerChartView.h"
#include "Views/Charts/HistoricalCoverageLabel.h"
#include "Views/Charts/Live/ComponentPowerView.h"
#include "Views/Charts/Live/PowerFlowView.h"
#include "Views/Charts/PowerFlowChartView.h"
#include "Views/Charts/ProcessEnergyChartView.h"
#include "Views/Popover/BatteryDetailsSection.h"
#include "Views/Popover/DetailRowView.h"
#include "Views/Popover/DetailRowsSection.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Popover/PowerDialSection.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/DeviceTopologyView.h"
#include "Views/Shared/FooterButtons.h"
#include "Views/Shared/RadialGaugeView.h"
#include "Views/Shared/SevenDayHistoryNotice.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

TEST_F(PopoverContentViewTest, ManyChangesInOneTurnRefreshTheSectionsOnce) {
    makeView();
    // Counts the refresh signal itself, because the final titles would look the same after one
    // refresh or after four.
    int refreshes = 0;
    auto counter = view->sectionContext().refreshed.connect([&] { ++refreshes; });
    EXPECT_EQ(view->section(PopoverSection::recentSessions), nullptr) << "no sessions yet";

    // Full: no time-estimate placeholder either.
    DisplayState full = DisplayState::loading();
    full.phase = PowerPhase::full;
    DisplayState withSession = full;
    withSession.sessions.push_back(SessionRecord{});
    // Three view-model values and the settings change before the queue is pumped. These four
    // changes must merge into a single refresh.
    viewModel->displayState.set(withSession);
    viewModel->currentState.set(reading(at(0)));
    viewModel->processEnergyCache.set({});
    settings.settings.modify([](PelmoxSettings& record) { record.showHabitScore = false; });
    EXPECT_EQ(refreshes, 0) << "nothing before the loop turns";
    mainQueue->pump();
    EXPECT_EQ(refreshes, 1);

    CollapsibleSection* sessions = view->section(PopoverSection::recentSessions);
    ASSERT_NE(sessions, nullptr);
    // Shading alternates over the sections shown, so the first, third and fifth are shaded. Going
    // by the titles below, powerHistory is "Power Flow" and details is "Battery".
    EXPECT_TRUE(view->section(PopoverSection::powerHistory)->presenter().zebra())
        << "the first section shown is shaded";
    EXPECT_FALSE(view->section(PopoverSection::details)->presenter().zebra());
    EXPECT_TRUE(view->section(PopoverSection::processEnergy)->presenter().zebra());
    EXPECT_FALSE(view->section(PopoverSection::connectedDevices)->presenter().zebra());
    EXPECT_TRUE(sessions->presenter().zebra());
    EXPECT_EQ(sectionTitles(),
              (std::vector<std::string>{"Power Flow", "Battery", "Energy by App", "Connected Devices",
                                        "Recent Sessions", "Health Trend", "Cycle Count"}));

    // Taking the session away again must remove the section and its widget, not leave an empty
    // frame behind.
    viewModel->displayState.set(full);
    mainQueue->pump();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(view->section(PopoverSection::recentSessions), nullptr);
    EXPECT_EQ(sectionTitles(), (std::vector<std::string>{"Power Flow", "Battery", "Energy by App",
                                                         "Connected Devices", "Health Trend", "Cycle Count"}));
}

// The rows shown by the unfolded `section`, as "label=value".
std::vector<std::string> shownRows(const CollapsibleSection& section) {
    std::vector<std::string> rows;
    // Content that is missing or of another type gives an empty list, so a caller's comparison
    // fails with a readable message instead of a crash.
    const auto* content = dynamic_cast<const DetailRowsSection*>(section.content());
    if (!content) return rows;
    for (const DetailRowView* row : content->rows().rows()) {
        rows.push_back(row->row().label + "=" + row->row().value);
    }
    return rows;
}

TEST_F(PopoverContentViewTest, FactSectionsFollowTheReadingAndTheDisplayState) {
    // Unfolds all sections, because the checks below read the rows and the badge inside them.
    settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.clear(); });
    makeView();
    PowerState plugged = reading(at(0), 12);
    plugged.externalConnected = true;
    plugged.adapterWatts = 96;
    DisplayState state = DisplayState::loading();
    state.phase = PowerPhase::charging;
    state.habitScore = "B";
    state.habitScoreColor = ThemeColors::yellow();
    state.habitScoreFactors = {{"Temperature", "Excellent"}};
    state.diagnostics = BatteryDiagnostics{};
    // A default LifetimeStats is enough. Its presence brings the section into the plan, and its
    // five rows are counted below without looking at their values.
    state.diagnostics->lifetimeStats = LifetimeStats{};
    viewModel->currentState.set(plugged);
    viewModel->displayState.set(state);
    mainQueue->pump();

    // Charging without an estimate yet: the placeholder stands between the adapter and the rest.
    EXPECT_EQ(sectionTitles(),
              (std::vector<std::string>{"Power Adapter", "Power Flow", "Time Estimates", "Battery", "Energy by App",
                                        "Connected Devices", "Lifetime Stats", "Health Trend", "Cycle Count",
                                        "Battery Habit"}));
    EXPECT_EQ(shownRows(*view->section(PopoverSection::powerAdapter)),
              std::vector<std::string>{"Rated=96 W"});
    EXPECT_EQ(shownRows(*view->section(PopoverSection::timeEstimates)),
              std::vector<std::string>{"Estimate=Calculating\u2026"});
    EXPECT_EQ(shownRows(*view->section(PopoverSection::lifetimeStats)).size(), 5u);
    EXPECT_EQ(shownRows(*view->section(PopoverSection::habitScore)),
              std::vector<std::string>{"Temperature=Excellent"});
    // Kept until the end of the test to show that the later update reuses this widget.
    auto* badge = findWidget<StatusBadge>(*view->section(PopoverSection::habitScore));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("B"));

    // A new reading and display state update the shown rows and the badge in place.
    plugged.adapterWatts = 140;
    viewModel->currentState.set(plugged);
    // An estimate now exists, so the "Calculating…" placeholder has no reason to stay, and Time
    // Estimates leaves the plan.
    state.calculatedTimeRemaining = "~1h 5m until full";
    state.habitScore = "A";
    state.habitScoreColor = ThemeColors::green();
    viewModel->displayState.set(state);
    mainQueue->pump();
    EXPECT_EQ(sectionTitles(), (std::vector<std::string>{"Power Adapter", "Power Flow", "Battery", "Energy by App", "Connected Devices",
                                                         "Lifetime Stats", "Health Trend", "Cycle Count",
                                                         "Battery Habit"}));
    EXPECT_EQ(shownRows(*view->section(PopoverSection::powerAdapter)),
              std::vector<std::string>{"Rated=140 W"});
    // The same address as before means the badge was updated in place. A rebuilt section would
    // have left the earlier pointer dangling.
    EXPECT_EQ(badge, findWidget<StatusBadge>(*view->section(PopoverSection::habitScore)));
    EXPECT_EQ(badge->text(), QStringLiteral("A"));
    EXPECT_EQ(badge->badgeStyle().fill, ThemeColors::green());
}

// The energy sections chart the caches of the shared window: processes as they are, agents
// under their display names; a week without a day of history shows the notice instead.
TEST_F(PopoverContentViewTest, EnergySectionsChartTheWindowsCaches) {
    settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.clear(); });
    makeView();
    // A constant draw at 0, 60 and 120 seconds, so the current figure equals the argument: 3 W
    // appears as "3.0" in the process list.
    const auto series = [this](double watts) {
        return std::vector<EnergySeriesPoint>{{at(0), watts}, {at(60), watts}, {at(120), watts}};
    };
    // The caches are keyed by window first and by name second. Ten minutes is the window in use
    // until the settings change below.
    viewModel->processEnergyCache.set({{HistoryTimeScale::tenMinutes, {{"Xcode", series(3)}}}});
    viewModel->aiEnergyCache.set({{HistoryTimeScale::tenMinutes, {{"claude-code", series(1)}}}});
    mainQueue->pump();

    const auto* apps = view->section(PopoverSection::processEnergy);
    const auto* agents = view->section(PopoverSection::aiEnergy);
    ASSERT_NE(apps, nullptr);
    ASSERT_NE(agents, nullptr);
    const auto* appChart = findWidget<ProcessEnergyChartView>(*apps);
    const auto* agentChart = findWidget<ProcessEnergyChartView>(*agents);
    ASSERT_NE(appChart, nullptr);
    ASSERT_NE(agentChart, nullptr);
    EXPECT_EQ(appChart->model().derived().sortedNames, std::vector<std::string>{"Xcode"});
    EXPECT_TRUE(appChart->model().compact());
    EXPECT_EQ(agentChart->model().derived().sortedNames, std::vector<std::string>{"Claude Code"});
    // No separate data is set for this list: it is worked out from the process cache. The agent in
    // the other cache must not appear in it, hence the single name.
    const auto* top = view->section(PopoverSection::topProcesses);
    ASSERT_NE(top, nullptr);
    const auto names = top->findChildren<QLabel*>("topProcessName");
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0]->text(), "Xcode");
    EXPECT_EQ(top->findChild<QLabel*>("topProcessNow")->text(), "3.0");
    EXPECT_EQ(top->findChild<QLabel*>("topProcessesCaption")->text(),
              "Sorted by current draw · energy over last 10 min");

    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::sevenDays; });
    mainQueue->pump();
    // Neither cache has an entry for the week, so the list of top processes goes entirely, while
    // Energy by App stays to carry the notice.
    EXPECT_EQ(view->section(PopoverSection::topProcesses), nullptr) << "no week of energy loaded";
    apps = view->section(PopoverSection::processEnergy);
    ASSERT_NE(apps, nullptr);
    const auto* notice = findWidget<SevenDayHistoryNotice>(*apps);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(apps));
    // The chart is still in the section and only hidden, so the lookup finds it and the question
    // is whether it shows.
    EXPECT_FALSE(findWidget<ProcessEnergyChartView>(*apps)->isVisibleTo(apps));
}

// `T` under the `section` shown, and whether it shows there.
template <typename T>
T* shownIn(const PopoverContentView& view, PopoverSection section) {
    // Null covers three cases: the section is not in the plan, it holds no T, or its first T is
    // hidden. Visibility is judged relative to the section's frame, so the answer does not depend
    // on the popover itself being on the screen.
    CollapsibleSection* frame = view.section(section);
    if (!frame) return nullptr;
    T* found = findWidget<T>(*frame);
    return found && found->isVisibleTo(frame) ? found : nullptr;
}

// The two history sections chart the shared window's samples: the power flow always (with the
// input bus only on external power), the component power from two samples on and the live
// breakdown below that; a week without a day of history shows the notice in both. One choice
// of window changes both at once.
TEST_F(PopoverContentViewTest, PowerSectionsChartTheSharedWindow) {
    settings.settings.modify([](PelmoxSettings& record) {
        record.collapsedSections.clear();
        record.historyTimeScale = HistoryTimeScale::tenMinutes;
    });
    makeView();
    PowerState plugged = reading(at(0), 20);
    plugged.externalConnected = true;
    plugged.adapterWatts = 96;
    // The input bus carries 2100 mA at 20000 mV, which is 42 W and well under the adapter's 96 W.
    // The test follows the current into the chart's inputs.
    plugged.systemCurrentIn_mA = 2100;
    plugged.systemVoltageIn_mV = 20000;
    DisplayState state = DisplayState::loading();
    state.phase = PowerPhase::charging;
    state.componentPower = ComponentPower{};
    state.componentPower->cpuAndMemoryAvailable = false;
    const test::ComponentWatts watts{0.5, 3, 1, 0.1, 0.6};
    // Three samples in the ten-minute window are enough for the component chart. The single one in
    // the hour is one too few and brings up the live breakdown.
    viewModel->historicalCache.set(
        {{HistoryTimeScale::tenMinutes,
          PowerSampleList({test::componentSample(0, watts), test::componentSample(30, watts),
                           test::componentSample(60, watts)})},
         {HistoryTimeScale::oneHour, PowerSampleList({test::componentSample(0, watts)})}});
    HistoricalCoverageSummary coverage;
    // 60 seconds is the span of the three samples, which lie at 0, 30 and 60.
    coverage.collectedSeconds = 60;
    viewModel->historicalCoverageCache.set({{HistoryTimeScale::tenMinutes, coverage}});
    viewModel->currentState.set(plugged);
    viewModel->displayState.set(state);
    mainQueue->pump();

    // The pointer is used again after the reading and the window have changed, so the test also
    // relies on the chart being updated in place.
    auto* flow = shownIn<PowerFlowChartView>(*view, PopoverSection::powerHistory);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->model().inputs().samples.size(), 3u);
    EXPECT_TRUE(flow->model().inputs().compact);
    EXPECT_EQ(flow->model().inputs().adapterMaxW, 96.0);
    EXPECT_EQ(flow->model().inputs().systemCurrentMa, 2100);
    auto* flowCoverage = shownIn<HistoricalCoverageLabel>(*view, PopoverSection::powerHistory);
    ASSERT_NE(flowCoverage, nullptr);
    EXPECT_TRUE(flowCoverage->text().contains(QStringLiteral("Battery flow inferred · system inferred")))
        << flowCoverage->text().toStdString();
    auto* components = shownIn<ComponentPowerChartView>(*view, PopoverSection::systemPower);
    ASSERT_NE(components, nullptr);
    EXPECT_EQ(components->model().inputs().samples.size(), 3u);
    auto* componentCoverage = shownIn<HistoricalCoverageLabel>(*view, PopoverSection::systemPower);
    ASSERT_NE(componentCoverage, nullptr);
    EXPECT_TRUE(componentCoverage->text().contains(QStringLiteral("CPU/RAM unavailable")))
        << componentCoverage->text().toStdString();

    // On battery the same bus figures no longer reach the chart.
    plugged.externalConnected = false;
    viewModel->currentState.set(plugged);
    mainQueue->pump();
    // The reading still holds 2100 mA. It is the external connection that decides whether the
    // figure is passed on.
    EXPECT_EQ(flow->model().inputs().systemCurrentMa, std::nullopt);

    // One sample in the hour: the flow chart takes it, System Power shows the live breakdown.
    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::oneHour; });
    mainQueue->pump();
    // The pointer taken for the ten-minute window now reports the hour's single sample.
    EXPECT_EQ(flow->model().inputs().samples.size(), 1u);
    EXPECT_EQ(shownIn<ComponentPowerChartView>(*view, PopoverSection::systemPower), nullptr);
    EXPECT_NE(shownIn<ComponentPowerView>(*view, PopoverSection::systemPower), nullptr);

    // A week before a day of history: the notice in both, and no chart.
    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::sevenDays; });
    mainQueue->pump();
    // Both sections are checked for all three kinds of content, so a chart left standing beside
    // the notice would be noticed.
    for (PopoverSection section : {PopoverSection::powerHistory, PopoverSection::systemPower}) {
        SCOPED_TRACE(std::string(rawValue(section)));
        EXPECT_NE(shownIn<SevenDayHistoryNotice>(*view, section), nullptr);
        EXPECT_EQ(shownIn<PowerFlowChartView>(*view, section), nullptr);
        EXPECT_EQ(shownIn<ComponentPowerChartView>(*view, section), nullptr);
        EXPECT_EQ(shownIn<ComponentPowerView>(*view, section), nullptr);
    }

    // A day of history arrives while the week is chosen: the charts come back by themselves.
    viewModel->oldestHistoryDate.set(clock->now() - std::chrono::hours(30));
    mainQueue->pump();
    // 30 hours of history is more than the day required, so the notice goes although the settings
    // did not change.
    EXPECT_EQ(shownIn<SevenDayHistoryNotice>(*view, PopoverSection::powerHistory), nullptr);
    EXPECT_NE(shownIn<PowerFlowChartView>(*view, PopoverSection::powerHistory), nullptr);
    // The week has no cached samples, so System Power falls back to the live breakdown here and
    // does not show the component chart.
    EXPECT_NE(shownIn<ComponentPowerView>(*view, PopoverSection::systemPower), nullptr);
}

// The shown labels of `rows`, top to bottom.
std::vector<std::string> labels(const DetailRowsView& rows) {
    std::vector<std::string> shown;
    for (const DetailRowView* row : rows.rows()) shown.push_back(row->row().label);
    return shown;
}

TEST_F(PopoverContentViewTest, PowerDialDetailsAndBatteryFollowTheReading) {
    // Starts on the seven-day window so that the Battery section first shows the notice. The
    // change to today further down has to replace it with the chart.
    settings.settings.modify([](PelmoxSettings& record) {
        record.collapsedSections.clear();
        record.historyTimeScale = HistoryTimeScale::sevenDays;
    });
    makeView();
    auto* dial = findWidget<PowerDialSection>(*view);
    auto* details = view->findChild<DetailRowsView*>(QStringLiteral("PopoverDetails"));
    ASSERT_NE(dial, nullptr);
    ASSERT_NE(details, nullptr);
    // Looks the content up on each call, so no pointer is held across a refresh that might replace
    // it.
    auto battery = [this] {
        QWidget* content = view->section(PopoverSection::details)->content();
        return dynamic_cast<BatteryDetailsSection*>(content);
    };
    ASSERT_NE(battery(), nullptr) << "the Battery section is always there";
    // Before the first reading: no details, the display state's health and cycles, and on the
    // seven-day window without a day of history the notice.
    EXPECT_TRUE(details->rows().empty());
    EXPECT_EQ(labels(battery()->rows()), (std::vector<std::string>{"Health", "Cycles"}));
    EXPECT_NE(battery()->notice(), nullptr);
    // The status line has text before any reading, taken from the loading state's own phase label.
    EXPECT_EQ(dial->status().text().toStdString(), DisplayState::loading().phaseLabel);

    PowerState onBattery = reading(at(0), -8.4);
    // The percentage comes from the reading and the phase label from the display state. The dial
    // joins them into "On Battery 80%".
    onBattery.batteryPercentage = 80;
    DisplayState state = DisplayState::loading();
    state.phase = PowerPhase::draining;
    state.phaseLabel = "On Battery";
    // Negative watts mean that the battery is giving power. The gauge must receive the sign too,
    // not just the amount.
    state.smoothedWattage = -8.4;
    viewModel->currentState.set(onBattery);
    viewModel->displayState.set(state);
    settings.settings.modify(
        [](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::today; });
    mainQueue->pump();
    EXPECT_EQ(dial->status().text(), QStringLiteral("On Battery 80%"));
    EXPECT_EQ(dial->gauge().wattage(), -8.4);
    EXPECT_EQ(labels(*details), std::vector<std::string>{"Source"});
    EXPECT_EQ(details->rows()[0]->value().text(), QStringLiteral("Battery"));
    // The reading adds six rows, Capacity to Voltage, after the two that the display state
    // supplied on its own.
    EXPECT_EQ(labels(battery()->rows()),
              (std::vector<std::string>{"Health", "Cycles", "Capacity", "Design", "Temperature",
                                        "Power", "Current", "Voltage"}));
    EXPECT_NE(battery()->chart(), nullptr) << "the 24-hour window shows the chart";
}

TEST_F(PopoverContentViewTest, ThePowerFlowAndTheDevicesFollowTheReading) {
    settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.clear(); });
    makeView();
    auto* flow = findWidget<PowerFlowView>(*view);
    ASSERT_NE(flow, nullptr);
    // isHidden() asks about the widget's own flag and not about its parents, so it works although
    // this test does not show the view.
    EXPECT_TRUE(flow->isHidden()) << "nothing to draw before the first reading";
    auto devices = [this] { return view->section(PopoverSection::connectedDevices)->content(); };
    // This label is kept and checked again below: it must be hidden, not deleted, when a device
    // arrives.
    auto* none = devices()->findChild<TokenLabel*>(QStringLiteral("NoDevicesConnected"));
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isHidden());
    EXPECT_EQ(none->text(), QStringLiteral("No devices connected"));

    PowerState plugged = reading(at(0), 45);
    // Of the 60 W coming in, 45 W go to the battery, which leaves the 15 W of system load expected
    // in the diagram and in its spoken description.
    plugged.systemPowerIn_W = 60;
    plugged.adapterWatts = 96;
    DisplayState state = DisplayState::loading();
    state.phase = PowerPhase::charging;
    state.smoothedWattage = 45;
    WirelessDevice mouse;
    mouse.id = "mouse";
    // A device name can hold characters that look like markup. They must come out literally in the
    // row's accessible name.
    mouse.name = "<i>Mouse</i>";
    mouse.batteryLevel = 64;
    state.wirelessDevices.push_back(mouse);
    viewModel->currentState.set(plugged);
    viewModel->displayState.set(state);
    // The diagram's hostActive condition follows this value, so it is set here and cleared at the
    // end of the test.
    viewModel->uiActive.set(true);
    mainQueue->pump();
    EXPECT_FALSE(flow->isHidden());
    EXPECT_EQ(flow->diagram().inputs().inputPower, 60.0);
    EXPECT_EQ(flow->diagram().inputs().systemLoad, 15.0);
    EXPECT_TRUE(flow->timeline().conditions().hostActive);
    EXPECT_EQ(flow->accessibleDescription(),
              QStringLiteral("Adapter 60 watts in, system load 15 watts, battery charging at 45 watts."));
    EXPECT_TRUE(none->isHidden());
    auto* list = findWidget<DeviceTopologyView>(*devices());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowViews().size(), 1u);
    EXPECT_EQ(list->rowViews()[0]->accessibleName(), QStringLiteral("<i>Mouse</i>, wireless, Bluetooth, battery 64%"));

    viewModel->uiActive.set(false);
    // The flag reaches the timeline with the refresh, so the queue has to be pumped here as well.
    mainQueue->pump();
    EXPECT_FALSE(flow->timeline().conditions().hostActive) << "the diagram rests while the interface is not in front";
}

TEST_F(PopoverContentViewTest, OpenSettingsNotificationsChooseTheFaceAndTheTarget) {
    makeView();
    // A section asked for by name.
    notifications.post(pelmoxOpenSettings, {{"scrollTo", "dataHistory"}});
    // There is no pump in between: the view answers the notification while it is being posted.
    EXPECT_TRUE(view->showsSettings());
    EXPECT_EQ(view->settingsScrollTarget(), "dataHistory");
    auto* panel = findWidget<SettingsView>(*view);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controller().initialScrollTarget(), "dataHistory");
    // The fixture collects these posts from the start of the test, so the list also proves that
    // building the view posted nothing.
    EXPECT_EQ(visibilityPosts, (std::vector<nlohmann::json>{{{"visible", true}}}));

    // Shown already: only the target changes, no visibility post, and the open panel stays (it
    // scrolls itself); anything but a string under "scrollTo" opens the top.
    const QPointer<SettingsView> open = panel;
    // Three payloads that name no target: an empty one, one with a number under the key, and one
    // without the key.
    for (const nlohmann::json& payload :
         {nlohmann::json(), nlohmann::json{{"scrollTo", 5}}, nlohmann::json{{"section", "x"}}}) {
        SCOPED_TRACE(payload.dump());
        // A real target is set first in each round. Otherwise the empty target checked below could
        // be left over from the round before.
        notifications.post(pelmoxOpenSettings, {{"scrollTo", "general"}});
        notifications.post(pelmoxOpenSettings, payload);
        EXPECT_TRUE(view->showsSettings());
        EXPECT_EQ(view->settingsScrollTarget(), std::nullopt);
    }
    // Six more notifications arrived in the three rounds, and the count still stands at the one
    // post from the first opening.
    EXPECT_EQ(visibilityPosts.size(), 1u);
    test::processPostedEvents();
    // The QPointer would turn null if the panel were destroyed, so a match after the events have
    // run means that the original panel is still in place.
    EXPECT_EQ(findWidget<SettingsView>(*view), open.data());

    // The panel's back control closes it.
    findWidget<SettingsView>(*view)->backButton().click();
    // Pending events are run after the click, so the closing has finished before the face and the
    // posts are checked.
    test::processPostedEvents();
    EXPECT_FALSE(view->showsSettings());
    EXPECT_EQ(visibilityPosts.back(), (nlohmann::json{{"visible", false}}));

    // The footer's Settings button opens it at its top.
    findWidget<FooterButtons>(*view)->settingsButton().click();
    test::processPostedEvents();
    EXPECT_TRUE(view->showsSettings());
    EXPECT_EQ(view->settingsScrollTarget(), std::nullopt);
    // One post each for the first opening, the closing and this second opening.
    EXPECT_EQ(visibilityPosts.size(), 3u);
}

TEST_F(PopoverContentViewTest, TheFrameFollowsTheScreenAndTheFace) {
    struct Case {
        std::optional<double> screen;
        int maximumHeight;
    };
    // With 1000 points of screen the limit is three quarters of it, 750. A screen that reports no
    // height gives the fixed 600.
    for (const Case& c : {Case{1000.0, 750}, Case{std::nullopt, 600}}) {
        // The screen has to be replaced before makeView(), which hands the services to the new
        // view.
        services.screen = std::make_shared<FixedScreenInfo>(c.screen);
        makeView();
        EXPECT_EQ(view->maximumHeight(), c.maximumHeight);
        EXPECT_EQ(view->width(), 400) << "380 points and 10 at each side";
        // The wish for height is checked against the limit as well, because a limit alone does not
        // show that the view asks for no more.
        EXPECT_LE(view->sizeHint().height(), c.maximumHeight);
        view->openSettings(std::nullopt);
        EXPECT_EQ(view->width(), 360) << "the settings face is unpadded";
        EXPECT_LE(view->maximumHeight(), c.maximumHeight);
        // Ends this round's view before the next round changes the screen service.
        view.reset();
    }
    // Goes one step further than an unknown height: the service pointer itself is empty, and the
    // same 600 must result.
    services.screen.reset();
    makeView();
    EXPECT_EQ(view->maximumHeight(), 600) << "no screen service at all";
}

}  // namespace
}  // namespace pelmox
