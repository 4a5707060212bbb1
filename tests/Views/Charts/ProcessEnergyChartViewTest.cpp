/*
 * Covers the per-process energy chart with its hover readout, the bar list, the coverage label and
 * the gallery's energy entries. The chart's fixture pins the time zone and the clock, so times on
 * the axis and in the readout are fixed texts. Pointer events are sent straight to the plot, and
 * counts of layer draws show whether its kept picture was reused. For the bars one widget is
 * watched across several setInputs calls, to prove that rows survive new figures and a new
 * ranking.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "GalleryCatalog.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/ChartSamples.h"
#include "Support/EnergySamples.h"
#include "Support/QtTestApplication.h"
#include "Support/ScopedTimeZone.h"
#include "Support/TempDir.h"
#include "Views/Charts/EnergyChartAxes.h"
#include "Views/Charts/HistoricalCoverageLabel.h"
#include "Views/Charts/ProcessEnergyBarChartView.h"
#include "Views/Charts/ProcessEnergyChartView.h"
#include "Views/Charts/ProcessEnergyPlotWidget.h"
#include "ViewModels/Charts/Energy/EnergyChartPalette.h"
#include "Views/Shared/ColorDot.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using test::chartDate;
using test::energyPoints;
using test::threeConsumers;


// The view is shown off screen and its posted events are delivered before a test starts, because
// Qt posts layout requests and the plot's width is read later.
class ProcessEnergyChartViewTest : public ::testing::Test {
  protected:
    ProcessEnergyChartViewTest() {
        view.resize(420, 600);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        test::processPostedEvents();
    }

    // A missing label gives a text naming it, so the comparison fails with a readable message and
    // no null pointer is used.
    QString text(const char* name) const {
        const auto* label = view.findChild<QLabel*>(name);
        return label ? label->text() : QString("<missing %1>").arg(name);
    }
    // The readout's values as shown, in order.
    QStringList readoutValues() const {
        QStringList values;
        for (auto* item : view.findChildren<QWidget*>("readoutItem")) {
            // isVisibleTo asks whether the item would show if the view did, so readout items that
            // are hidden at the moment are left out.
            if (item->isVisibleTo(&view)) values << item->findChild<QLabel*>("readoutValue")->text();
        }
        return values;
    }
    // x is in the plot's own coordinates and y is fixed, as the tests vary the time axis alone.
    // sendEvent delivers at once, so the readout can be checked right after the call.
    void moveTo(double x) {
        ProcessEnergyPlotWidget& plot = view.plot();
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 40), plot.mapToGlobal(QPointF(x, 40)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&plot, &move);
    }
    void leave() {
        QEvent leaveEvent(QEvent::Leave);
        QCoreApplication::sendEvent(&view.plot(), &leaveEvent);
    }

    QApplication& application = test::qtApplication();  // before any widget
    // Without a fixed zone the clock texts expected below would depend on the machine's setting.
    test::ScopedTimeZone utc{"UTC"};
    test::TempDir dir;
    // Each of these members is built on the one before, and the view takes the settings, so the
    // declaration order matters both for construction and for the reverse order of destruction.
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    // The clock stands at 600 s into the chart's day, which reads 12:10 AM.
    ProcessEnergyChartView view{settings, {std::make_shared<VirtualClock>(chartDate(600)), {}}};
};

// A pointer moving over the plot switches the readout to the hovered instant and back when it
// leaves; the plot's layer is drawn once and not again for the moves.
TEST_F(ProcessEnergyChartViewTest, HoverMovesTheReadout) {
    view.setInputs(threeConsumers());
    (void)view.grab();
    // Counted after a grab, since the first painting draws the layer; pointer moves must not add
    // to it.
    const int layers = view.plot().layerDraws();
    EXPECT_EQ(text("readoutTime"), "12:10 AM");
    EXPECT_EQ(readoutValues(), (QStringList{"2.0W", "0.5W"}));

    const double width = view.plot().chartWidth();
    // The axis spans 600 s, so a sixth of the width is 100 s, or 12:01:40, shown as 12:01 AM. At
    // that instant three consumers have a value, at the latest one two.
    moveTo(width / 6);  // 100 s into the axis
    EXPECT_EQ(view.plot().hoverX(), width / 6);
    EXPECT_EQ(text("readoutTime"), "12:01 AM");
    EXPECT_EQ(readoutValues(), (QStringList{"1.0W", "0.5W", "0.2W"}));
    // The values are drawn stronger while hovering, 0.8 against the 0.5 of the resting readout
    // checked at the end.
    EXPECT_DOUBLE_EQ(view.findChild<TokenLabel*>("readoutValue")->opacity(), 0.8);

    moveTo(width + 50);  // clamped to the right edge
    EXPECT_EQ(view.plot().hoverX(), width);
    EXPECT_EQ(text("readoutTime"), "12:10 AM");
    (void)view.grab();
    EXPECT_EQ(view.plot().layerDraws(), layers);

    leave();
    // Leaving clears the hover altogether; a position held at the right edge would show the same
    // time but keep the hovered opacity.
    EXPECT_EQ(view.plot().hoverX(), std::nullopt);
    EXPECT_EQ(readoutValues(), (QStringList{"2.0W", "0.5W"}));
    EXPECT_DOUBLE_EQ(view.findChild<TokenLabel*>("readoutValue")->opacity(), 0.5);
}

// The popover assigns its inputs on every refresh: unchanged data keep the plot's layer, a new
// reading draws it again.
TEST_F(ProcessEnergyChartViewTest, SameInputsKeepThePlotLayer) {
    view.setInputs(threeConsumers());
    (void)view.grab();
    const int layers = view.plot().layerDraws();
    // A fresh object with equal contents, as a refresh would bring it, so pointer or object
    // identity can't be what keeps the layer.
    view.setInputs(threeConsumers());
    (void)view.grab();
    EXPECT_EQ(view.plot().layerDraws(), layers);

    auto changed = threeConsumers();
    // One altered value at the end of one series is enough to require a new layer.
    changed.data["Safari"].back().second = 2.5;
    view.setInputs(changed);
    (void)view.grab();
    EXPECT_EQ(view.plot().layerDraws(), layers + 1);
}

TEST_F(ProcessEnergyChartViewTest, ShowsTheModelsTexts) {
    auto inputs = threeConsumers();
    // The figures agree with each other: 0.4 Wh over 600 s is an average of 2.4 W, and 0.1 Wh is
    // 0.6 W. The 0.9 shows up as the 90% of the quality caption.
    inputs.summaries = {{"Safari", test::energySummary(0.4, 600, 2.4, 0.9, HistoricalValueQuality::estimated)},
                        {"Xcode", test::energySummary(0.1, 600, 0.6, 0.9, HistoricalValueQuality::estimated)}};
    view.setInputs(inputs);
    EXPECT_FALSE(view.findChild<QWidget*>("plotPlaceholder")->isVisibleTo(&view));
    EXPECT_EQ(text("qualityCaption"), "Estimated CPU attribution · 90% attribution coverage");
    EXPECT_EQ(view.plot().accessibleName(), "Per-process energy chart");
    EXPECT_EQ(view.plot().accessibleDescription(),
              "Top processes by energy: Safari 400 mWh, Xcode 100 mWh");
    const auto* axis = view.findChild<EnergyValueAxis*>("valueAxis");
    // Asserted before back() is used, which must not be called on an empty list.
    ASSERT_EQ(axis->labels().size(), 5u);
    EXPECT_EQ(axis->labels().back().text, "4W");
    const auto* time = view.findChild<EnergyTimeAxis*>("timeAxis");
    EXPECT_EQ(time->labels().front().text, "12:00 AM");
    EXPECT_FALSE(time->tilted());
    const auto rows = view.findChildren<QWidget*>("energyBarRow");
    ASSERT_EQ(rows.size(), 2);  // Mail has no summary
    EXPECT_EQ(rows[0]->findChild<QLabel*>("energyBarLabel")->text(), "Safari");
}

// No consumer: the placeholder grid and message, the dimmed labels of the scale's window, no
// hover; the readout keeps the time.
TEST_F(ProcessEnergyChartViewTest, PlaceholderWithoutConsumers) {
    // The inputs hold nothing but the compact flag, which by itself tilts the time labels.
    ProcessEnergyChartInputs inputs;
    inputs.compact = true;
    view.setInputs(inputs);
    EXPECT_TRUE(view.findChild<QWidget*>("plotPlaceholder")->isVisibleTo(&view));
    EXPECT_EQ(text("plotPlaceholder"), "Collecting data…");
    EXPECT_EQ(view.plot().accessibleName(), "Per-process energy chart, sampling in progress");
    const auto* time = view.findChild<EnergyTimeAxis*>("timeAxis");
    // Without data the axis still covers the ten minutes that end at the clock's time.
    EXPECT_EQ(time->labels().front().text, "12:00 AM");
    EXPECT_EQ(time->labels().back().text, "12:10 AM");
    EXPECT_TRUE(time->tilted());
    EXPECT_EQ(text("readoutTime"), "12:10 AM");
    EXPECT_TRUE(readoutValues().isEmpty());
    EXPECT_EQ(text("barsPlaceholder"), "Collecting data…");
    moveTo(10);
    EXPECT_EQ(view.plot().hoverX(), std::nullopt);
}

TEST_F(ProcessEnergyChartViewTest, HidingIdleTimeRedrawsAtOnce) {
    view.setInputs(threeConsumers());
    EXPECT_TRUE(view.model().showIdleTime());
    // The change reaches the model through the settings, with no new inputs set.
    settings.settings.modify([](PelmoxSettings& value) { value.setShowIdleTimeOnGraphs(false); });
    EXPECT_FALSE(view.model().showIdleTime());
    // Hiding idle time leaves the stored series alone; all three are still there to be shown
    // again.
    EXPECT_EQ(view.model().inputs().data.size(), 3u);
}

TEST(ProcessEnergyBarChartViewTest, RowsWithPillsHeadlinesAndTips) {
    test::qtApplication();
    // The callback supplies a description for a process name; it runs inside the view, so it
    // builds an owned string from the name it is given.
    ProcessEnergyBarChartView bars([](std::string_view name) { return "about " + std::string(name); });
    std::map<std::string, ForecastReadout> forecast{{"Safari", {"~3 Wh today", std::nullopt, -0.6}}};
    // Thirteen points 300 s apart span 12 x 300 = 3600 s. A constant 2.0 W over that hour is the
    // 2.00 Wh expected in the row, and 1.0 W is 1.00 Wh.
    bars.setInputs({{"Safari", test::evenPoints(0, 300, 13, [](int) { return 2.0; })},
                    {"<b>bold</b>", test::evenPoints(0, 300, 13, [](int) { return 1.0; })}},
                   {}, forecast);
    const auto rows = bars.findChildren<QWidget*>("energyBarRow");
    ASSERT_EQ(rows.size(), 2);
    const auto* pill = rows[0]->findChild<QWidget*>("deltaPill");
    ASSERT_NE(pill, nullptr);
    // The forecast's -0.6 is rounded to a whole percent and written with the true minus sign,
    // U+2212, not a hyphen.
    EXPECT_EQ(pill->accessibleName(), "\u22121%");
    EXPECT_EQ(rows[0]->findChild<QLabel*>("energyBarHeadline")->text(), "~3 Wh today");
    EXPECT_EQ(rows[0]->findChild<QLabel*>("energyBarValue")->text(), "2.00 Wh");
    // Outside text stays plain text.
    const auto* name = rows[1]->findChild<QLabel*>("energyBarLabel");
    EXPECT_EQ(name->text(), "<b>bold</b>");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_NE(TipAttachment::of(*rows[0]), nullptr);
    EXPECT_EQ(bars.accessibleName(), "Energy by app");
    EXPECT_EQ(bars.accessibleDescription(), "Safari 2.00 Wh, <b>bold</b> 1.00 Wh");

    // Same figures again: the rows stay (an open tip would survive the refresh).
    QPointer<QWidget> kept = rows[0];
    bars.setInputs({{"Safari", test::evenPoints(0, 300, 13, [](int) { return 2.0; })},
                    {"<b>bold</b>", test::evenPoints(0, 300, 13, [](int) { return 1.0; })}},
                   {}, forecast);
    // The pointer would be null if the row had been destroyed and replaced by an equal one.
    EXPECT_FALSE(kept.isNull());

    // New figures for the same consumers: the rows stay and show them.
    forecast["Safari"] = {"~5 Wh today", std::nullopt, 2.4};
    bars.setInputs({{"Safari", test::evenPoints(0, 300, 13, [](int) { return 3.0; })},
                    {"<b>bold</b>", test::evenPoints(0, 300, 13, [](int) { return 1.0; })}},
                   {}, forecast);
    ASSERT_FALSE(kept.isNull());
    // 3.0 W over the same hour. The headline and the pill are updated within the row too, with 2.4
    // shown as +2%.
    EXPECT_EQ(kept->findChild<QLabel*>("energyBarValue")->text(), "3.00 Wh");
    EXPECT_EQ(kept->findChild<QLabel*>("energyBarHeadline")->text(), "~5 Wh today");
    EXPECT_EQ(kept->findChild<QWidget*>("deltaPill")->accessibleName(), "+2%");
    EXPECT_EQ(bars.accessibleDescription(), "Safari 3.00 Wh, <b>bold</b> 1.00 Wh");

    // The ranking moves: the rows stay and take the names, colours and tips of their places.
    forecast["<b>bold</b>"] = {"~6 Wh today", std::nullopt, 1.0};
    bars.setInputs({{"Safari", test::evenPoints(0, 300, 13, [](int) { return 3.0; })},
                    {"<b>bold</b>", test::evenPoints(0, 300, 13, [](int) { return 1.0; })}},
                   {}, forecast);
    // Taken again after the forecast for the second consumer was added, so the next call changes
    // the ranking alone.
    kept = bars.findChildren<QWidget*>("energyBarRow")[0];
    // At 4.0 W this consumer passes Safari's 3.0 W and moves to the first place.
    bars.setInputs({{"Safari", test::evenPoints(0, 300, 13, [](int) { return 3.0; })},
                    {"<b>bold</b>", test::evenPoints(0, 300, 13, [](int) { return 4.0; })}},
                   {}, forecast);
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept->findChild<QLabel*>("energyBarLabel")->text(), "<b>bold</b>");
    EXPECT_EQ(kept->findChild<QLabel*>("energyBarValue")->text(), "4.00 Wh");
    // The colour goes with the rank, not the name: the first row keeps palette entry 0 under its
    // new consumer, and Safari gets entry 1 below.
    EXPECT_EQ(kept->findChild<ColorDot*>()->color(), EnergyChartPalette::color(0));
    const auto moved = bars.findChildren<QWidget*>("energyBarRow");
    EXPECT_EQ(moved[1]->findChild<QLabel*>("energyBarLabel")->text(), "Safari");
    EXPECT_EQ(moved[1]->findChild<ColorDot*>()->color(), EnergyChartPalette::color(1));
    // The cast gives null both for a missing tip and for one of another type, so the assertion
    // covers both before the model is read.
    const auto* tip = dynamic_cast<const AppInfoTip*>(TipAttachment::of(*moved[1]));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->model().processName(), "Safari");

    // Without the forecast the rows lose their pill and headline.
    bars.setInputs({{"Safari", test::evenPoints(0, 300, 13, [](int) { return 3.0; })},
                    {"<b>bold</b>", test::evenPoints(0, 300, 13, [](int) { return 1.0; })}},
                   {}, std::nullopt);
    const auto plain = bars.findChildren<QWidget*>("energyBarRow");
    ASSERT_EQ(plain.size(), 2);
    // findChild also returns hidden widgets, so null means that the pill has left the row rather
    // than being hidden in it.
    EXPECT_EQ(plain[0]->findChild<QWidget*>("deltaPill"), nullptr);
    EXPECT_EQ(plain[0]->findChild<QLabel*>("energyBarHeadline"), nullptr);
}

TEST(HistoricalCoverageLabelTest, CalculatingThenTheCaption) {
    test::qtApplication();
    HistoricalCoverageLabel label;
    EXPECT_EQ(label.text(), "Coverage calculating…");
    EXPECT_EQ(label.accessibleName(), "Coverage calculating…");
    HistoricalCoverageSummary summary;
    // One second collected out of 1 + 7 = 8 is 12.5 percent, shown as 13.
    summary.collectedSeconds = 1;
    summary.missingSeconds = 7;
    label.setSummary(summary, "estimated");
    EXPECT_EQ(label.text(), "13% collected · estimated · sleep excluded");
    // With a summary the accessible name no longer repeats the text: it becomes a fixed title, and
    // the figures move to the description with percent spelled out.
    EXPECT_EQ(label.accessibleName(), "Historical data quality");
    EXPECT_EQ(label.accessibleDescription(), "13 percent collected, estimated, sleep excluded");
}

// The gallery's energy entries render in both appearances at their widths.
TEST(EnergyChartGalleryTest, EntriesRender) {
    test::qtApplication();
    int entries = 0;
    for (const auto& entry : gallery::galleryEntries()) {
        if (!entry.name.starts_with("process-energy-") && entry.name != "historical-coverage") continue;
        ++entries;
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = gallery::renderGalleryEntry(entry, appearance);
            EXPECT_GE(image.width(), 340 * 2) << entry.name;
            EXPECT_GE(image.height(), 40 * 2) << entry.name;
        }
    }
    // The count guards the loop: if the names stopped matching, every entry would be skipped and
    // the size checks would pass without having run.
    EXPECT_EQ(entries, 5);
}

}  // namespace
}  // namespace pelmox
