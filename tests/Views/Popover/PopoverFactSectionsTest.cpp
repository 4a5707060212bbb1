/*
 * Checks the fact parts of the popover: the table of detail rows, the power dial and the battery
 * details with their chart slot. The tests feed plain values (rows, a display state, a reading,
 * chart inputs) into real widgets and read the result back through accessors. Much of it is about
 * identity: widget pointers are kept across an update to tell a row or chart refreshed in place
 * from one rebuilt. Rows that were dropped go away through deferred deletion, so settle() has to
 * run before child widgets are counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>

#include "Models/Settings/TextScaleStore.h"
#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/PopoverDetailsPresenter.h"
#include "Views/Charts/BatteryLevelChartView.h"
#include "Views/Popover/BatteryDetailsSection.h"
#include "Views/Popover/DetailRowView.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Popover/PowerDialSection.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/RadialGaugeView.h"
#include "Views/Shared/SettingsFixture.h"
#include "Views/Shared/SevenDayHistoryNotice.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// Rows carry a tip unless a test passes an empty string, and since a changed tip forces a rebuild,
// the shared default keeps rows comparable between calls.
DetailRow row(std::string label, std::string value, std::string tip = "A tip") {
    return detailRow(std::move(label), std::move(value), std::move(tip));
}

// Runs the deferred deletions of dropped rows.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(DetailRowsViewTest, NewValuesKeepTheRowsAndAChangedTableKeepsItsOrder) {
    test::qtApplication();
    DetailRowsView view;
    view.setRows({row("Source", "Battery"), row("SoC Range", "40–80%")});
    // A copy of the pointers, not of the widgets, so later comparisons with it ask whether the
    // same row objects are still in use.
    const std::vector<DetailRowView*> first = view.rows();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->label().text(), QStringLiteral("Source"));
    EXPECT_EQ(first[0]->value().text(), QStringLiteral("Battery"));

    // Only values and colours change: the same widgets, so an open tip stays open.
    DetailRow coloured = row("SoC Range", "38–80%");
    coloured.valueColor = ThemeNSColors::green();
    view.setRows({row("Source", "AC Power"), coloured});
    EXPECT_EQ(view.rows(), first);
    EXPECT_EQ(first[0]->value().text(), QStringLiteral("AC Power"));
    EXPECT_EQ(first[1]->value().color(), ThemeNSColors::green());

    // A row appears in the middle and one at the end: the table reads in its order.
    view.setRows({row("Source", "AC Power"), row("Status", "Charging"), coloured,
                  row("macOS Estimate", "1:10")});
    // Deferred deletions are not run by the test body on its own, so without this a dropped row
    // could still hang under the view as a child.
    settle();
    ASSERT_EQ(view.rows().size(), 4u);
    // Identity is required of the first row alone; the rows after the insertion point are held to
    // order and text, not to being the same widgets.
    EXPECT_EQ(view.rows()[0], first[0]);
    const char* labels[] = {"Source", "Status", "SoC Range", "macOS Estimate"};
    auto* layout = view.layout();
    ASSERT_EQ(layout->count(), 4);
    // The layout decides what is seen and rows() is what callers read, so both are walked
    // together. The count of 4 asserted above keeps itemAt() from returning null here.
    for (int index = 0; index < 4; ++index) {
        auto* shown = static_cast<DetailRowView*>(layout->itemAt(index)->widget());
        EXPECT_EQ(shown, view.rows()[static_cast<std::size_t>(index)]);
        EXPECT_EQ(shown->label().text(), QString::fromUtf8(labels[index]));
    }

    view.setRows({});
    settle();
    // An emptied table has to be gone from three places: the row list, the layout and the child
    // tree. The last holds only after settle().
    EXPECT_TRUE(view.rows().empty());
    EXPECT_EQ(view.layout()->count(), 0);
    EXPECT_TRUE(view.findChildren<DetailRowView*>().isEmpty());
}

TEST(DetailRowsViewTest, TipsColoursAndShapes) {
    test::qtApplication();
    DetailRowsView view;
    DetailRow profiles = row("USB-PD", "5V/3.0A · [9V/3.0A]");
    profiles.style = DetailRow::ValueStyle::profiles;
    // Three cases side by side: a tipped row with the default style, a row with an empty tip, and
    // a tipped row in the profiles style, whose value is drawn at 0.6 opacity.
    view.setRows({row("Health", "96%"), row("Cycles", "212", ""), profiles});
    const std::vector<DetailRowView*> rows = view.rows();
    EXPECT_NE(TipAttachment::of(*rows[0]), nullptr);
    EXPECT_EQ(TipAttachment::of(*rows[1]), nullptr) << "a row without a tip opens none";
    EXPECT_EQ(rows[0]->value().color(), SystemColors::primary());
    EXPECT_EQ(rows[0]->label().opacity(), 0.7);
    EXPECT_EQ(rows[2]->value().opacity(), 0.6);

    // Another tip is another row: it is rebuilt with its own tip.
    view.setRows({row("Health", "96%", "Another tip"), row("Cycles", "212", ""), profiles});
    settle();
    EXPECT_NE(view.rows()[0], rows[0]);
    EXPECT_EQ(view.rows()[1], rows[1]);
}

TEST(PowerDialSectionTest, BadgeTimeAndGaugeHeight) {
    test::qtApplication();
    // The host owns the dial created below with a bare new and deletes it at the end of the test.
    QWidget host;
    TextScaleStore textScale;
    textScale.multiplier.set(1.3);
    HostEnvironment environment(host, DynamicTypeSize::large, textScale);
    auto* dial = new PowerDialSection(&host);

    DisplayState state = DisplayState::loading();
    state.phase = PowerPhase::draining;
    state.phaseLabel = "On Battery";
    state.smoothedWattage = -8.4;
    state.thermalStateText = "Serious";
    state.thermalStateColor = ThemeNSColors::orange();
    PowerState reading;
    reading.batteryPercentage = 80;
    reading.adapterWatts = 96;
    dial->display(state, reading, ColorBlindMode::off);
    // 130 is 100 scaled by the 1.3 multiplier set above, so the gauge's height follows the text
    // scale.
    EXPECT_EQ(dial->gauge().height(), 130);
    EXPECT_EQ(dial->gauge().wattage(), -8.4);
    // The text joins the state's phase label with the reading's percentage. Without a reading, as
    // in the second display() below, the label stands alone.
    EXPECT_EQ(dial->status().text(), QStringLiteral("On Battery 80%"));
    EXPECT_FALSE(dial->thermalBadge().isHidden());
    EXPECT_EQ(dial->thermalBadge().text(), QStringLiteral("Serious"));
    EXPECT_EQ(dial->thermalBadge().badgeStyle().fill, ThemeNSColors::orange());
    EXPECT_FALSE(dial->time().isHidden());
    // The test supplies no time estimate, and while draining that shows as a waiting text instead
    // of a hidden label.
    EXPECT_EQ(dial->time().text(), QStringLiteral("Calculating\u2026"));
    for (QWidget* tipped : {static_cast<QWidget*>(&dial->gauge()),
                            static_cast<QWidget*>(&dial->status()),
                            static_cast<QWidget*>(&dial->thermalBadge()),
                            static_cast<QWidget*>(&dial->time())}) {
        EXPECT_NE(TipAttachment::of(*tipped), nullptr) << tipped->objectName().toStdString();
    }

    // The colour is left at orange, so the badge disappearing is not owed to a cleared colour.
    state.thermalStateText = "Nominal";
    state.phase = PowerPhase::full;
    dial->display(state, std::nullopt, ColorBlindMode::off);
    EXPECT_TRUE(dial->thermalBadge().isHidden());
    EXPECT_TRUE(dial->time().isHidden());
    EXPECT_EQ(dial->status().text(), QStringLiteral("On Battery"));
}

TEST(BatteryDetailsSectionTest, ChartOrNoticeInTheSlot) {
    test::qtApplication();
    test::SettingsFixture fixture;
    BatteryDetailsSection section(fixture.settings);
    // Notice and chart share one slot: at each stage of this test exactly one of the two pointers
    // is non-null.
    EXPECT_NE(section.notice(), nullptr);
    EXPECT_EQ(section.chart(), nullptr);
    EXPECT_EQ(section.notice()->model().minHeight(), 80);

    section.setRows(PopoverDetailsPresenter::batteryRows(DisplayState::loading(), std::nullopt));
    EXPECT_EQ(section.rows().rows().size(), 2u);

    BatteryLevelChartInputs inputs;
    inputs.currentDisplayPercent = 64;
    section.setChart(inputs);
    ASSERT_NE(section.chart(), nullptr);
    EXPECT_EQ(section.notice(), nullptr);
    EXPECT_EQ(section.chart()->model().inputs().currentDisplayPercent, 64);
    EXPECT_NE(TipAttachment::of(*section.chart()), nullptr);
    BatteryLevelChartView* chart = section.chart();
    // The same inputs object is changed from 64 to 65 and passed again; the chart's model must
    // show 65 while the chart pointer stays the same.
    inputs.currentDisplayPercent = 65;
    section.setChart(inputs);
    EXPECT_EQ(section.chart(), chart) << "new inputs reach the same chart";
    EXPECT_EQ(chart->model().inputs().currentDisplayPercent, 65);

    section.setChart(std::nullopt);
    EXPECT_EQ(section.chart(), nullptr);
    EXPECT_NE(section.notice(), nullptr);
}

}  // namespace
}  // namespace pelmox
