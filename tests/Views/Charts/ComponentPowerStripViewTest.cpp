/*
 * Exercises the strip of cells around the component power chart: clicking a cell isolates its
 * series, and the texts, tooltips and accessible descriptions have to follow. Clicks go through
 * real mouse events, so a test shows the view first to give the cells their places. The choice is
 * kept in the view's model and outlives new inputs, while each cell carries its own focused and
 * dimmed state and eases towards it. Widgets are looked up by object name, and several are held
 * across setInputs to prove that they are updated and not rebuilt.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "Support/ChartSamples.h"
#include "Views/Charts/ChartViewFixture.h"
#include "Views/Charts/ComponentPowerCells.h"
#include "Views/Charts/ComponentPowerChartView.h"
#include "Views/Charts/ComponentPowerForecastStrip.h"
#include "Views/Charts/ComponentPowerHeader.h"

namespace pelmox {
namespace {

using test::componentSample;

class ComponentPowerStripViewTest : public test::ChartViewFixture<ComponentPowerChartView> {
  protected:
    // Returns null when there is no cell with this id, so tests assert the pointer before they
    // rely on it.
    ComponentPowerCellView* cell(const char* id) const {
        return view.findChild<ComponentPowerCellView*>(QString("cell-") + id);
    }
    ComponentPowerTotalCell* total() const { return view.findChild<ComponentPowerTotalCell*>("totalCell"); }
    // The ASSERT leaves this helper and not the calling test. The click lands in the middle of the
    // widget, which must already have its size.
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Shown offscreen, so the cells ease as they do on screen.
    void show(int width) {
        view.resize(width, 420);
        // The attribute has to be set before show, or a real window would appear.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }
};

// Two samples 90 s apart on battery: cpu 1 + 5, gpu 2, ane 0.5, ram 1 of 16 W; a backlight rail.
ComponentPowerChartInputs stripViewInputs() {
    ComponentPowerChartInputs inputs;
    // The parts add up to 9.5 W of the 16 W drawn, so 6.5 W belong to no named component.
    inputs.samples = PowerSampleList(std::vector<PowerSample>{componentSample(0, {1, 5, 2, 0.5, 1}, -16),
                                                              componentSample(90, {1, 5, 2, 0.5, 1}, -16)});
    SystemPowerRails rails;
    rails.pdBrightnessWatts = 2;
    inputs.systemPowerRails = rails;
    return inputs;
}

TEST_F(ComponentPowerStripViewTest, ClicksIsolateSwitchAndRelease) {
    view.setInputs(stripViewInputs());
    show(600);
    ASSERT_TRUE(cell("cpu") && cell("gpu") && cell("pdBright") && total());
    EXPECT_EQ(cell("cpu")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(total()->cursor().shape(), Qt::PointingHandCursor);
    // The backlight cell belongs to a rail and not to a chart series, so it must not look
    // clickable.
    EXPECT_NE(cell("pdBright")->cursor().shape(), Qt::PointingHandCursor);

    click(cell("cpu"));
    EXPECT_EQ(view.model().isolatedSeriesID(), "cpu");
    EXPECT_EQ(view.model().chartableSeries().size(), 1u);
    EXPECT_TRUE(cell("cpu")->cell().focused);
    EXPECT_TRUE(cell("gpu")->cell().dimmed);
    // Rail cells fade along with the other series, although they cannot be chosen themselves.
    EXPECT_TRUE(cell("pdBright")->cell().dimmed);
    // The fade eases over 0.15 s from where the cell stood.
    auto& fade = cell("gpu")->transition();
    EXPECT_EQ(fade.state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade.duration(), 150);
    EXPECT_EQ(fade.easingCurve().type(), QEasingCurve::InOutQuad);
    // No time has been given to the animation yet, so the cell is still drawn as it was before the
    // click.
    EXPECT_DOUBLE_EQ(cell("gpu")->drawnOpacity(), 1);
    // Moving the animation to its end replaces waiting for the clock, which keeps the test quick
    // and repeatable.
    fade.setCurrentTime(150);
    EXPECT_DOUBLE_EQ(cell("gpu")->drawnOpacity(), 0.4);
    cell("cpu")->transition().setCurrentTime(150);
    EXPECT_DOUBLE_EQ(cell("cpu")->drawnTint(), 0.14);
    EXPECT_EQ(cell("cpu")->toolTip(), "<qt>Showing only CPU \u2014 click to show all</qt>");
    EXPECT_EQ(total()->toolTip(), "<qt>Show every component trace</qt>");

    click(cell("gpu"));  // straight to another series
    EXPECT_EQ(view.model().isolatedSeriesID(), "gpu");
    EXPECT_FALSE(cell("cpu")->cell().focused);
    EXPECT_TRUE(cell("cpu")->cell().dimmed);

    click(cell("gpu"));  // the same cell again releases it
    EXPECT_EQ(view.model().isolatedSeriesID(), std::nullopt);
    // Releasing brings the chart from the one isolated series back to all four.
    EXPECT_EQ(view.model().chartableSeries().size(), 4u);

    click(cell("pdBright"));  // a rail cell takes no clicks
    EXPECT_EQ(view.model().isolatedSeriesID(), std::nullopt);

    click(cell("ram"));
    view.setInputs(stripViewInputs());  // new samples keep the choice
    EXPECT_EQ(view.model().isolatedSeriesID(), "ram");
    // The total cell clears whichever series is isolated, where a series cell releases just
    // itself.
    click(total());
    EXPECT_EQ(view.model().isolatedSeriesID(), std::nullopt);
    EXPECT_EQ(total()->toolTip(), "<qt>Showing every component trace</qt>");

    // The keyboard reaches the cells and presses them.
    cell("ane")->setFocus();
    // The space key goes straight to the cell and must have the same effect as a click.
    QTest::keyClick(cell("ane"), Qt::Key_Space);
    EXPECT_EQ(view.model().isolatedSeriesID(), "ane");
}

TEST_F(ComponentPowerStripViewTest, CellsShowTheirTextsAndDropThePercentWhenNarrow) {
    auto inputs = stripViewInputs();
    view.setInputs(inputs);
    show(900);
    // The parts and the backlight make 11.5 W; the larger measured 16 W is what the total shows.
    EXPECT_EQ(total()->text(), "16 W");  // 9.5 W of parts + 2 W backlight, below the 16 W drawn
    EXPECT_EQ(total()->accessibleDescription(), total()->text());
    EXPECT_EQ(cell("cpu")->accessibleName(), "CPU");
    EXPECT_TRUE(cell("cpu")->showsPercent());
    // The two CPU figures are added, 1 + 5 = 6 W, and 6 / 16 = 37.5 percent is rounded to 38.
    EXPECT_EQ(cell("cpu")->accessibleDescription(), "6.0 W, 38%");  // 6 of 16 W
    show(260);
    EXPECT_FALSE(cell("cpu")->showsPercent());

    // The ANE has a reading in the first sample and none in the latest; the cell must say so and
    // not fall back on the older 0.5 W.
    inputs.samples = PowerSampleList(std::vector<PowerSample>{componentSample(0, {1, 5, 2, 0.5, 1}, -16),
                                                              componentSample(90, {1, 5, 2, std::nullopt, 1}, -16)});
    view.setInputs(inputs);
    EXPECT_EQ(cell("ane")->accessibleDescription(), "unavailable");
    EXPECT_FALSE(cell("ane")->showsPercent());
    ASSERT_TRUE(cell("other"));  // offered, but nothing is left over to show without the ANE
    EXPECT_EQ(cell("other")->accessibleDescription(), "unavailable");
}

TEST_F(ComponentPowerStripViewTest, StatRowsForecastAndWhatIsSpoken) {
    auto inputs = stripViewInputs();
    inputs.sessionEnergy_Wh = 3.42;
    inputs.systemPowerRails->batteryWatts = 4.5;
    // The GPU entry has a change to report, 12.6, shown as +13%. The CPU entry has a headline
    // alone and must not get a row.
    inputs.forecast = std::map<std::string, ForecastReadout>{{"gpu", {"2 W avg", std::nullopt, 12.6}},
                                                             {"cpu", {"not shown", std::nullopt, std::nullopt}}};
    view.setInputs(inputs);
    show(600);
    EXPECT_EQ(view.accessibleName(), "Component power over time");
    // The samples span 90 s, and the 1.5 minutes are spoken as 2.
    EXPECT_EQ(view.accessibleDescription(), "Currently 16 watts total, over 2 minutes");
    const auto* secondary = view.findChild<ComponentPowerStatRow*>("secondaryRow");
    ASSERT_TRUE(secondary);
    EXPECT_EQ(secondary->findChild<QWidget*>("stat-SESSION")->findChild<QLabel*>("value")->text(), "3.42 Wh");
    // The lifetime energy was not supplied, so the row shows a loading text and not 0 Wh.
    EXPECT_EQ(secondary->findChild<QWidget*>("stat-LIFETIME")->findChild<QLabel*>("value")->text(),
              "Loading\u2026");
    // A reading's new figures keep the stats' widgets (an open tip stays).
    QPointer<QLabel> session = secondary->findChild<QWidget*>("stat-SESSION")->findChild<QLabel*>("value");
    inputs.sessionEnergy_Wh = 4.42;
    view.setInputs(inputs);
    // A QPointer turns null when its object is deleted, so this fails if the row was rebuilt,
    // before the label is read.
    ASSERT_FALSE(session.isNull());
    EXPECT_EQ(session->text(), "4.42 Wh");
    // The spoken text has to change together with the visible one.
    EXPECT_EQ(secondary->findChild<QWidget*>("stat-SESSION")->accessibleDescription(), "4.42 Wh");
    EXPECT_TRUE(shown("directionalRow"));
    const auto* battery = view.findChild<QWidget*>("stat-BATT");
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->accessibleDescription(), "4.5W");

    const auto* strip = view.findChild<ComponentPowerForecastStrip*>("forecastStrip");
    ASSERT_TRUE(strip && strip->isVisible());
    const auto rows = strip->findChildren<QWidget*>("forecastRow");
    // Two entries went in and one row comes out, the one for the GPU.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->accessibleName(), "GPU: 2 W avg, +13%");

    inputs.forecast.reset();
    inputs.systemPowerRails.reset();
    view.setInputs(inputs);
    // The strip is read through the earlier pointer, so without a forecast it must be hidden and
    // not deleted.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(shown("directionalRow"));

    // One sample is too few to draw, so the view goes back from a full chart to the placeholder
    // and hides the cells.
    ComponentPowerChartInputs single;
    single.samples = PowerSampleList(std::vector<PowerSample>{componentSample(0, {1, 1, 1, 1, 1})});
    view.setInputs(single);
    EXPECT_TRUE(shown("placeholder"));
    EXPECT_EQ(text("placeholder"), "Collecting data\u2026");
    // The minimum height keeps the placeholder from collapsing to the height of its text.
    EXPECT_GE(view.findChild<QWidget*>("placeholder")->minimumHeight(), 270);
    EXPECT_FALSE(shown("instrumentStrip"));
    EXPECT_EQ(view.accessibleDescription(), "Collecting data");
}

}  // namespace
}  // namespace pelmox
