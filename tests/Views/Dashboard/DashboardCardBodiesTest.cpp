/*
 * Opens the whole dashboard window over the fixture's view model and checks what the placed cards
 * show. A test publishes readings, display states and history caches on the view model or changes
 * the settings, processes the posted events, and then finds a card's body by its id and reads its
 * rows, labels or state. The services must be filled in before makeWindow, and makeWindow must run
 * before body or scrollTo are of use. Cards out of view put off their updates until they are
 * painted, so tests of such cards scroll to them or enlarge the window first.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollArea>

#include "Models/Settings/DevMode.h"
#include "Models/Settings/SandboxConfig.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Charts/ComponentPowerChartView.h"
#include "Views/Charts/HistoricalCoverageLabel.h"
#include "Views/Charts/Live/ComponentPowerView.h"
#include "Views/Charts/PowerFlowChartView.h"
#include "Views/Dashboard/ChartCardBodies.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Dashboard/DashboardGridView.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Dashboard/EnergyCardBodies.h"
#include "Views/Dashboard/HabitScoreCardBody.h"
#include "Views/Dashboard/MetricCardBody.h"
#include "Views/Shared/MetricHeadline.h"
#include "Views/Shared/BatteryControl/AdvancedBatteryControlCardView.h"
#include "Views/Dashboard/MetricRow.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// Samples differ in nothing but their time, so the history tests turn on how many there are and
// how far apart they lie.
PowerSample sampleAt(WallTime time) {
    return PowerSample(time, -8, 80, 0.5, 3, 1, 0.1, 0.7, 9, std::nullopt, std::nullopt, 0, false, false, 30);
}

// The dashboard with the application's own card bodies on the fixture's view model.
class DashboardCardBodiesTest : public test::ViewModelFixture {
  protected:
    // Fills the services before any window exists, so a test can still add to them ahead of
    // makeWindow.
    DashboardCardBodiesTest() {
        test::qtApplication();
        services.mainQueue = mainQueue;
        services.clock = clock;
        services.sandbox = sandbox;
        // A fixed 25 hours and 2 minutes, 90,120 seconds, so that no text derived from the uptime
        // depends on the machine running the tests.
        services.systemUptime = [] { return 3600.0 * 25 + 120; };
    }

    ~DashboardCardBodiesTest() override {
        // The window goes first, while the view model, settings and services it was given still
        // exist. Events it leaves behind are then processed before those are destroyed too.
        window.reset();
        test::processPostedEvents();
    }

    DashboardWindow& makeWindow() {
        // The window is handed the fixture's own objects, so a later change to the settings or the
        // view model reaches its cards. Calling this again replaces the earlier window, and
        // pointers to its cards are then no longer valid.
        window = std::make_unique<DashboardWindow>(DashboardEnvironment{*viewModel, settings, notifications, tips, devMode, services});
        // Qt lays the window out and treats it as visible without putting it on the screen, so
        // isVisible and visibleRegion give real answers.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1100, 1600);
        window->show();
        // Layout and updates are partly posted as events; without this a test could read sizes and
        // rows before they settle.
        test::processPostedEvents();
        return *window;
    }

    // Gives null both for a card that is not placed and for a body of another type, so one check
    // against null covers the two. The window must have been made, as it is dereferenced here.
    template <typename Body>
    Body* body(const char* id) {
        DashboardCardView* card = window->content().grid().card(id);
        return card ? dynamic_cast<Body*>(card->body()) : nullptr;
    }

    // Scrolls the dashboard until `widget` shows: a card out of view waits for the next paint.
    void scrollTo(QWidget* widget) {
        // Climbs to the nearest enclosing scroll area and stops there. If there is none, nothing
        // scrolls and the posted events are still processed.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(widget, 0, 0);
                break;
            }
        }
        test::processPostedEvents();
    }

    // Joins label and value in row order, as in "Rated=96 W", so one comparison covers the order,
    // the label and the value.
    std::vector<std::string> rowLabels(const MetricCardBody& metrics) {
        std::vector<std::string> labels;
        for (const MetricRow* row : metrics.rows()) labels.push_back(row->content().label + "=" + row->content().value);
        return labels;
    }

    DevMode devMode{defaults};
    TooltipState tips;
    std::shared_ptr<SandboxConfig> sandbox = std::make_shared<SandboxConfig>();
    DashboardServices services;
    // Declared after the members it is given, so even without the explicit reset it would be
    // destroyed before them.
    std::unique_ptr<DashboardWindow> window;
};

TEST_F(DashboardCardBodiesTest, CardsThatNeedNoControllerHaveTheirBodiesAndTheChargeLimitCardNeedsItsController) {
    makeWindow();
    // These three cards share one body type; the trace names the id, which the failure message
    // would otherwise lack.
    for (const char* id : {"battery", "adapter", "lifetimeStats"}) {
        SCOPED_TRACE(id);
        EXPECT_NE(body<MetricCardBody>(id), nullptr);
    }
    EXPECT_NE(body<SystemPowerCardBody>("systemPower"), nullptr);
    EXPECT_NE(body<HistoricalChartCardBody>("powerFlow"), nullptr);
    EXPECT_NE(body<HistoricalChartCardBody>("batteryLevel"), nullptr);
    EXPECT_NE(body<TopProcessesCardBody>("topProcesses"), nullptr);
    EXPECT_NE(body<EnergyChartCardBody>("energyByApp"), nullptr);
    // Without a controller the charge-limit card keeps its placeholder.
    EXPECT_EQ(window->content().grid().card("chargeLimit")->body()->objectName(),
              QStringLiteral("DashboardCardPlaceholder"));
}

TEST_F(DashboardCardBodiesTest, TheAdvancedBatteryControlCardGetsItsControllerWhenPlaced) {
    Published<HelperStatus> status{HelperStatus::enabled()};
    // The factory has to be in place before makeWindow, since the card asks for its controller
    // when the dashboard places it.
    services.makeAdvancedBatteryControlCardController = [&] {
        AdvancedBatteryControlCardController::Sources sources;
        sources.viewModel = viewModel.get();
        sources.settings = &settings;
        sources.clock = clock;
        sources.mainQueue = mainQueue;
        // Of the helper's sources, the status is the one supplied here; the test changes it below
        // to drive the card.
        sources.helper.status = &status;
        return std::make_shared<AdvancedBatteryControlCardController>(std::move(sources));
    };
    makeWindow();
    auto* card = body<AdvancedBatteryControlCardView>("advancedBatteryControl");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->sections()->isVisible());
    // No events are processed before the check, so the disabled row must appear within set itself.
    status.set(HelperStatus::disabled());
    EXPECT_TRUE(card->helperDisabledRow()->isVisible());
}

TEST_F(DashboardCardBodiesTest, MetricCardsFollowEachReadingAndKeepTheirRows) {
    PowerState state = reading(at(0));
    state.maxCapacity_mAh = 4000;
    state.designCapacity_mAh = 4500;
    // Negative while discharging. The card shows the size without the sign: -900 gives "900 mA",
    // and 1500 below gives "1500 mA".
    state.instantAmperage_mA = -900;
    state.voltage_mV = 12000;
    // Published before the window exists, so the cards have to pick up the current value when
    // built and not just later changes.
    viewModel->currentState.set(state);
    makeWindow();
    MetricCardBody* battery = body<MetricCardBody>("battery");
    ASSERT_NE(battery, nullptr);
    // Stops the test on a wrong count, because the rows are indexed just below.
    ASSERT_EQ(battery->rows().size(), 11u) << "on battery: eight rows and the three estimates";
    EXPECT_EQ(battery->rows()[8]->content().value, "1d 1h");
    // The pointer is kept to compare identities later: a rebuilt row would show the right text but
    // lose its place as the same widget.
    const MetricRow* current = battery->rows()[5];
    EXPECT_EQ(current->content().value, "900 mA");

    state.instantAmperage_mA = 1500;
    // The adapter is still unplugged, so the set of rows does not change and the card can update
    // them in place.
    viewModel->currentState.set(state);
    test::processPostedEvents();
    EXPECT_EQ(battery->rows()[5], current) << "a new value keeps the row";
    EXPECT_EQ(current->content().value, "1500 mA");

    MetricCardBody* adapter = body<MetricCardBody>("adapter");
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->headline().content().primary, "Unplugged");
    state.externalConnected = true;
    state.adapterWatts = 96;
    // One reading changes two cards: the battery card drops from 11 rows to 8, and the adapter
    // card gains the estimates after its own rows.
    viewModel->currentState.set(state);
    test::processPostedEvents();
    EXPECT_EQ(adapter->headline().content().primary, "Full-rate");
    EXPECT_EQ(battery->rows().size(), 8u) << "on the adapter the estimates move to the adapter card";
    const auto labels = rowLabels(*adapter);
    EXPECT_EQ(labels.front(), "Rated=96 W");
    EXPECT_EQ(labels.back(), "Pelmox Estimate=N/A");
}

TEST_F(DashboardCardBodiesTest, AdapterTextsAreShownAsPlainText) {
    PowerState state = reading(at(0));
    state.externalConnected = true;
    viewModel->currentState.set(state);
    // The adapter card draws on two published values: the connection comes from the current state,
    // the cable's data speed from the diagnostics in the display state.
    DisplayState display = DisplayState::loading();
    BatteryDiagnostics diagnostics;
    AdapterInfo info;
    info.cableType = CableType::active;
    // Markup in a text reported by the hardware has to be shown with its tags, not turned into
    // bold type.
    info.dataSpeed = "<b>40 Gb/s</b>";
    diagnostics.adapterInfo = info;
    display.diagnostics = diagnostics;
    viewModel->displayState.set(display);
    makeWindow();
    MetricCardBody* adapter = body<MetricCardBody>("adapter");
    ASSERT_NE(adapter, nullptr);
    const auto labels = rowLabels(*adapter);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "Data=<b>40 Gb/s</b>");
    // Qt's automatic text format would take such tags for rich text, so the plain format is
    // required of every label in the card, not just the one with the tags.
    for (const TokenLabel* label : adapter->findChildren<TokenLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(DashboardCardBodiesTest, SystemPowerSwitchesBetweenLiveChartAndNotice) {
    // The caches are keyed by time scale, so the setting must match the key under which the test
    // stores its samples.
    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::oneHour; });
    makeWindow();
    SystemPowerCardBody* systemPower = body<SystemPowerCardBody>("systemPower");
    HistoricalChartCardBody* level = body<HistoricalChartCardBody>("batteryLevel");
    ASSERT_NE(systemPower, nullptr);
    ASSERT_NE(level, nullptr);
    window->resize(1100, 4000);  // both cards in view, so both follow each change at once
    test::processPostedEvents();
    ASSERT_FALSE(systemPower->visibleRegion().isEmpty());
    ASSERT_FALSE(level->visibleRegion().isEmpty());
    EXPECT_EQ(systemPower->shows(), HistoryCardShows::standIn);
    EXPECT_FALSE(systemPower->live().isHidden());
    EXPECT_EQ(level->shows(), HistoryCardShows::standIn);
    EXPECT_FALSE(level->collecting().isHidden());

    // One sample tells the two thresholds apart: the level chart needs one, the system power chart
    // two.
    viewModel->historicalCache.set({{HistoryTimeScale::oneHour, PowerSampleList({sampleAt(at(0))})}});
    test::processPostedEvents();
    EXPECT_EQ(systemPower->shows(), HistoryCardShows::standIn) << "one sample: still live";
    EXPECT_EQ(level->shows(), HistoryCardShows::chart) << "the chart draws from one sample";
    EXPECT_NE(level->coverage().text().indexOf(QStringLiteral("Coverage calculating")), -1);

    viewModel->historicalCache.set(
        {{HistoryTimeScale::oneHour, PowerSampleList({sampleAt(at(0)), sampleAt(at(60))})}});
    test::processPostedEvents();
    EXPECT_EQ(systemPower->shows(), HistoryCardShows::chart);

    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::sevenDays; });
    test::processPostedEvents();
    EXPECT_EQ(systemPower->shows(), HistoryCardShows::notice);
    EXPECT_EQ(level->shows(), HistoryCardShows::notice);
}

// A Mac without a battery: its readings carry a level, a health and a power of 0, and its
// history a flat 0 % line. The battery card shows no figure and the level card no line, each
// saying there is no battery.
TEST_F(DashboardCardBodiesTest, AMacWithoutABatteryShowsNoBatteryFigures) {
    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::oneHour; });
    PowerState state = reading(at(0));
    state.phase = PowerPhase::noBattery;
    state.batteryInstalled = false;
    state.externalConnected = true;
    viewModel->currentState.set(state);
    DisplayState display = DisplayState::loading();
    display.phase = PowerPhase::noBattery;
    // The display state still carries "0%" texts, so the checks prove that the cards hold them
    // back, not that they never received them.
    display.batteryPercent = "0%";
    display.healthPercent = "0%";
    viewModel->displayState.set(display);
    // Two samples are enough for the level card to draw its chart, so the missing line must come
    // from the missing battery and not from a lack of history.
    viewModel->historicalCache.set(
        {{HistoryTimeScale::oneHour, PowerSampleList({sampleAt(at(0)), sampleAt(at(60))})}});
    makeWindow();

    MetricCardBody* battery = body<MetricCardBody>("battery");
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->headline().content().primary, "\u2014");
    EXPECT_EQ(battery->headline().content().subtitle, "no battery installed");
    EXPECT_TRUE(battery->rows().empty()) << "no Health 0%, no Power 0.0 W";

    HistoricalChartCardBody* level = body<HistoricalChartCardBody>("batteryLevel");
    ASSERT_NE(level, nullptr);
    QStringList shown;
    for (auto* label : level->findChildren<TokenLabel*>()) {
        // Labels of states not on show may still exist with their text, so hidden ones are left
        // out before looking for "0%".
        if (label->isVisibleTo(level)) shown << label->text();
    }
    SCOPED_TRACE(shown.join(QStringLiteral(" | ")).toStdString());
    EXPECT_TRUE(shown.contains(QStringLiteral("No battery")));
    EXPECT_FALSE(shown.contains(QStringLiteral("0%"))) << "no level line at 0 %";
    EXPECT_FALSE(level->coverage().isVisibleTo(level)) << "no \"Battery level measured\"";
}

// In the first minutes the history holds no collected time yet while the chart already draws
// the live readings: the caption counts what is drawn, not "0% collected".
TEST_F(DashboardCardBodiesTest, TheCoverageCaptionCountsWhatTheChartDraws) {
    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::tenMinutes; });
    std::vector<PowerSample> minute;
    // Samples from 0 to 60 seconds in steps of 2 make 31 points over one minute. That is 60 of the
    // scale's 600 seconds, hence the 10% expected below.
    for (int second = 0; second <= 60; second += 2) minute.push_back(sampleAt(at(second)));
    viewModel->historicalCache.set({{HistoryTimeScale::tenMinutes, PowerSampleList(minute)}});
    HistoricalCoverageSummary stored;
    // The whole ten minutes count as missing in the stored summary, so a caption built from it
    // alone would not reach 10%.
    stored.missingSeconds = 600;
    viewModel->historicalCoverageCache.set({{HistoryTimeScale::tenMinutes, stored}});
    makeWindow();
    // Checked before the captions are gathered, since the body is dereferenced there without
    // another test for null.
    ASSERT_NE(body<SystemPowerCardBody>("systemPower"), nullptr);
    const HistoricalCoverageLabel* captions[] = {&body<HistoricalChartCardBody>("powerFlow")->coverage(),
                                                 &body<HistoricalChartCardBody>("batteryLevel")->coverage(),
                                                 &body<SystemPowerCardBody>("systemPower")->coverage()};
    for (const HistoricalCoverageLabel* caption : captions) {
        EXPECT_TRUE(caption->text().startsWith(QStringLiteral("10% collected"))) << caption->text().toStdString();
    }
}

// The power flow and system power charts take their cards' height, not the least they need with
// the room below them left empty.
TEST_F(DashboardCardBodiesTest, TheHistoryChartsTakeTheirCardsHeight) {
    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::oneHour; });
    viewModel->historicalCache.set(
        {{HistoryTimeScale::oneHour, PowerSampleList({sampleAt(at(0)), sampleAt(at(60)), sampleAt(at(120))})}});
    makeWindow();
    auto* flow = body<HistoricalChartCardBody>("powerFlow");
    auto* system = body<SystemPowerCardBody>("systemPower");
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(flow->shows(), HistoryCardShows::chart);
    ASSERT_EQ(system->shows(), HistoryCardShows::chart);
    // One table for both cards, so the same two height checks run on each and the trace names the
    // one that fails.
    const struct {
        const char* name;
        const QWidget* body;
        const QWidget* chart;
        const QWidget* caption;
    } charts[] = {{"powerFlow", flow, flow->powerFlow(), &flow->coverage()},
                  {"systemPower", system, &system->chart(), &system->coverage()}};
    for (const auto& c : charts) {
        SCOPED_TRACE(c.name);
        // A margin of 40 pixels over the least height, so a chart left at its minimum cannot pass
        // by rounding.
        EXPECT_GT(c.chart->height(), c.chart->minimumSizeHint().height() + 40) << "grown into the card";
        // Maps the caption's bottom edge into the body's coordinates and takes it from the body's
        // height: in a body 300 high, a caption ending at 299 leaves 1.
        const int below = c.body->height() - c.caption->mapTo(c.body, QPoint(0, c.caption->height())).y();
        EXPECT_LE(below, 2) << "nothing empty under the caption";
    }
}

TEST_F(DashboardCardBodiesTest, TopProcessesShowTheLeaderRowsAndTicks) {
    makeWindow();
    TopProcessesCardBody* top = body<TopProcessesCardBody>("topProcesses");
    ASSERT_NE(top, nullptr);
    // The card starts below the visible part of the dashboard, where it would not build rows for
    // the figures published later.
    scrollTo(top);
    EXPECT_EQ(top->leader(), nullptr);
    ASSERT_NE(top->placeholder(), nullptr);
    EXPECT_EQ(top->placeholder()->text(), QStringLiteral("Collecting per-app energy\u2026"));

    // Read from the settings rather than fixed, so the caches are filled under the key the card
    // looks up.
    const HistoryTimeScale scale = settings.settings.get().historyTimeScale;
    EnergySeries series;
    EnergySummaries summaries;
    // Watts and energy are given the same number, so both rank the processes alike: Busy with 4
    // leads Half with 2.
    for (const auto& [name, watts] : {std::pair{"<i>Busy</i>", 4.0}, std::pair{"Half", 2.0}}) {
        series[name] = {{at(0), watts}, {at(30), watts}};
        summaries[name].energyWh = watts;
    }
    // The series and the summaries are separate caches; both are set before events are processed,
    // so the card is checked with the two in agreement.
    viewModel->processEnergyCache.set({{scale, series}});
    viewModel->processEnergySummaryCache.set({{scale, summaries}});
    test::processPostedEvents();
    ASSERT_EQ(top->rows().size(), 2u);
    ASSERT_NE(top->leader(), nullptr);
    EXPECT_EQ(top->placeholder(), nullptr);
    // The leader counts as 1 and the other follows in proportion: 2 / 4 = 0.5.
    EXPECT_EQ(top->tickOpacities(), (std::vector<double>{1, 0.5}));
    const auto names = top->leader()->findChildren<TokenLabel*>();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front()->text(), QStringLiteral("<i>Busy</i>"));
    EXPECT_EQ(names.front()->textFormat(), Qt::PlainText);

    // New figures for as many processes: the rows stay (an open tip or hover survives) and
    // show them, the leader too.
    QPointer<QWidget> leader = top->leader();
    // A QPointer turns null when its widget is deleted, so a rebuild shows up below as a failed
    // check and not as an access to a dead row.
    QPointer<QWidget> firstRow = top->findChild<QWidget*>(QStringLiteral("TopProcessRow"));
    // Half rises to 8 and passes Busy at 4, so the order turns round while the number of processes
    // stays at two.
    series["Half"] = {{at(0), 8.0}, {at(30), 8.0}};
    summaries["Half"].energyWh = 8;
    viewModel->processEnergyCache.set({{scale, series}});
    viewModel->processEnergySummaryCache.set({{scale, summaries}});
    test::processPostedEvents();
    ASSERT_FALSE(leader.isNull());
    ASSERT_FALSE(firstRow.isNull());
    EXPECT_EQ(top->leader()->findChildren<TokenLabel*>().front()->text(), QStringLiteral("Half"));
    // The same first row widget now stands for another process, so its accessible name must change
    // along with its text.
    EXPECT_EQ(firstRow->accessibleName(), QStringLiteral("Half"));
    // The proportions match those before the swap, now from 4 / 8 = 0.5 with the processes in the
    // other order.
    EXPECT_EQ(top->tickOpacities(), (std::vector<double>{1, 0.5}));
}

// Every text of the figure columns fits its column at every text scale, the header's "NOW W"
// included, and the columns follow a change of the scale with the rows unchanged.
// A card scrolled out of view skips the readings it cannot show and takes the latest when it is
// painted again; the cards in view follow every reading.
TEST_F(DashboardCardBodiesTest, ACardOutOfViewCatchesUpWhenScrolledIn) {
    makeWindow();
    TopProcessesCardBody* top = body<TopProcessesCardBody>("topProcesses");
    ASSERT_NE(top, nullptr);
    // Guards the premise: if the card were in view from the start, the empty rows checked below
    // would prove nothing.
    ASSERT_TRUE(top->visibleRegion().isEmpty()) << "the fixture's window shows the top of the dashboard";

    const HistoryTimeScale scale = settings.settings.get().historyTimeScale;
    viewModel->processEnergyCache.set({{scale, {{"Xcode", {{at(0), 12.5}, {at(30), 12.5}}}}}});
    viewModel->processEnergySummaryCache.set({{scale, {{"Xcode", TrackedEnergySummary{.energyWh = 3.0}}}}});
    // The events are processed before the check, so the empty card is due to its being out of view
    // and not to an update still waiting.
    test::processPostedEvents();
    EXPECT_TRUE(top->rows().empty()) << "out of view: nothing built";

    scrollTo(top);
    ASSERT_FALSE(top->visibleRegion().isEmpty());
    ASSERT_EQ(top->rows().size(), 1u) << "painted in view: the latest figures";

    // The same process with more energy, and no scrolling this time: the card is in view and keeps
    // its single row.
    viewModel->processEnergySummaryCache.set({{scale, {{"Xcode", TrackedEnergySummary{.energyWh = 4.0}}}}});
    test::processPostedEvents();
    EXPECT_EQ(top->rows().size(), 1u);
    EXPECT_NE(top->leader(), nullptr) << "in view: each reading at once";
}

// Checks the width of the two figure columns against their texts as the text scale changes under
// an unchanged row.
TEST_F(DashboardCardBodiesTest, TopProcessesColumnsFitTheirTextsAtEveryTextScale) {
    const HistoryTimeScale scale = settings.settings.get().historyTimeScale;
    viewModel->processEnergyCache.set({{scale, {{"Xcode", {{at(0), 12.5}, {at(30), 12.5}}}}}});
    // Four digits and a decimal make the energy text a wide one, which puts the column's width to
    // the test.
    viewModel->processEnergySummaryCache.set({{scale, {{"Xcode", TrackedEnergySummary{.energyWh = 1234.5}}}}});
    makeWindow();
    TopProcessesCardBody* top = body<TopProcessesCardBody>("topProcesses");
    ASSERT_NE(top, nullptr);
    scrollTo(top);
    // Runs from the largest scale down and back up, with xxl at both ends, so the columns must
    // shrink and grow again and not just settle once.
    for (const TextScale textScale : {TextScale::xxl, TextScale::m, TextScale::xxs, TextScale::xl, TextScale::xxl}) {
        SCOPED_TRACE(static_cast<int>(textScale));
        settings.settings.modify([&](PelmoxSettings& s) { s.textScale = textScale; });
        test::processPostedEvents();
        for (const QString& column : {QStringLiteral("EnergyColumn"), QStringLiteral("NowColumn")}) {
            const auto labels = top->findChildren<TokenLabel*>(column);
            // The object name is shared by the header's label and the row's, which is why one
            // process yields two labels in a column.
            ASSERT_EQ(labels.size(), 2u) << "the header and the row";
            for (const TokenLabel* label : labels) {
                // Measures the text in the label's own current font, so the check follows the
                // scale; a narrower label would cut the text.
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
                // Header and row must agree in width, or the figures would not line up under their
                // heading.
                EXPECT_EQ(label->width(), labels.front()->width()) << "one width down the column";
            }
        }
    }
}

TEST_F(DashboardCardBodiesTest, HabitCardShowsTheGradeFactorsAndExplanation) {
    DisplayState display = DisplayState::loading();
    display.habitScore = "B";
    display.habitScoreColor = ThemeColors::blue();
    // Three factors go in and two rows are expected below: "Other" is left out, and the two that
    // remain keep their order.
    display.habitScoreFactors = {{"Temperature", "Cool"}, {"Data Confidence", "High"}, {"Other", "x"}};
    viewModel->displayState.set(display);
    makeWindow();
    HabitScoreCardBody* habit = body<HabitScoreCardBody>("habitScore");
    ASSERT_NE(habit, nullptr);
    EXPECT_EQ(habit->metrics().headline().content().primary, "B");
    EXPECT_EQ(habit->metrics().headline().content().accent, ThemeColors::blue());
    EXPECT_EQ(rowLabels(habit->metrics()), (std::vector<std::string>{"Temperature=Cool", "Data Confidence=High"}));
    // The explanation must wrap, as a single long line would not fit the width of a card.
    EXPECT_TRUE(habit->explanation().wordWrap());
}

}  // namespace
}  // namespace pelmox
