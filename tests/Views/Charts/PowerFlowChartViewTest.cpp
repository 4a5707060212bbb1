/*
 * Sets inputs on a PowerFlowChartView and checks what its header, scale, time row, plot and
 * forecast then show. Child widgets are found by object name, and the model's derivation count
 * tells whether the data were worked out again or merely redrawn. The same view often receives
 * several inputs in a row, so the tests also cover the passage from one state to the next:
 * placeholder to plot, three header cells to four, regular to compact.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>

#include "Support/ImageColors.h"
#include "Support/PowerFlowSamples.h"
#include "Utilities/ThemeColors.h"
#include "Views/Charts/ChartTimelineRow.h"
#include "Views/Charts/ChartViewFixture.h"
#include "Views/Charts/PowerFlowChartView.h"
#include "Views/Charts/PowerFlowHeaderRow.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/ValueUnitLine.h"

namespace pelmox {
namespace {

using test::flowSample;
using test::flowSamples;

class PowerFlowChartViewTest : public test::ChartViewFixture<PowerFlowChartView> {
  protected:
    // Captions and values are gathered in the order of the widget tree, so comparing the lists
    // checks which header cells exist and how they are arranged.
    QStringList captions() const {
        QStringList found;
        for (const auto* label : view.findChildren<QLabel*>("caption")) found << label->text();
        return found;
    }
    QStringList values() const {
        QStringList found;
        for (const auto* line : view.findChildren<ValueUnitLine*>("value")) found << line->value();
        return found;
    }
};

// Half an hour charging at 20 W from 60 W in.
PowerFlowChartInputs flowChargingInputs(bool compact = false) {
    std::vector<PowerSample> samples;
    // Both ends are included, which makes 31 samples from 0 to 1800 s. Net 20 W and 60 W in leave
    // a load of 40 W.
    for (int minute = 0; minute <= 30; ++minute) samples.push_back(flowSample(60.0 * minute, 20, 60));
    auto inputs = test::flowInputs(samples);
    inputs.compact = compact;
    return inputs;
}

TEST_F(PowerFlowChartViewTest, CollectsDataBeforeTheSecondSample) {
    // No sample and a single sample both count as too few for a plot.
    for (const auto& samples : {std::vector<PowerSample>{}, flowSamples({-5})}) {
        auto inputs = test::flowInputs(samples);
        // A forecast is supplied on purpose: it must stay hidden as long as the placeholder
        // stands.
        inputs.forecast = ForecastReadout{"Empty in 2h", std::nullopt, std::nullopt};
        view.setInputs(inputs);
        EXPECT_TRUE(shown("placeholder"));
        EXPECT_EQ(text("placeholder"), QString("Collecting data\u2026"));
        EXPECT_GE(view.findChild<QWidget*>("placeholder")->minimumHeight(), 260);
        EXPECT_FALSE(shown("topRow"));
        EXPECT_FALSE(shown("plot"));
        EXPECT_FALSE(shown("forecastReadout"));
    }
    // Read before the first full inputs are set, since those may cause a derivation of their own.
    EXPECT_EQ(view.model().derivationCount(), 0u) << "nothing derived for the placeholder";

    view.setInputs(flowChargingInputs());
    EXPECT_FALSE(shown("placeholder"));
    EXPECT_TRUE(shown("topRow") && shown("plot"));
}

TEST_F(PowerFlowChartViewTest, ShowsTheHeaderScaleAndTimeLabels) {
    auto inputs = flowChargingInputs();
    view.setInputs(inputs);
    EXPECT_EQ(captions(), (QStringList{"NET", "POWER IN", "LOAD"}));
    // The load is power in minus net, 60 - 20 = 40.
    EXPECT_EQ(values(), (QStringList{"+20 W", "60", "40"}));
    // The rules stand between the cells, one fewer than the captions: two for three cells, three
    // once the bus cell joins.
    EXPECT_EQ(view.findChildren<QWidget*>("rule").size(), 2);
    // The scale reaches as far below zero as above it, far enough for the 60 W input although the
    // net is just 20 W, so its middle label is 0 W.
    EXPECT_EQ(text("maxWatts"), "60 W");
    EXPECT_EQ(text("midWatts"), "0 W");
    EXPECT_EQ(text("zeroWatts"), "-60 W");
    const auto* plot = view.findChild<QWidget*>("plot");
    EXPECT_EQ(plot->accessibleName(), "Power flow over time");
    EXPECT_EQ(plot->accessibleDescription(), "Currently +20 watts, range +20 to +20 watts over 30 minutes.");
    const auto* times = view.findChild<ChartTimelineRow*>("timeRow");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->labels(), view.model().timeLabels());
    EXPECT_FALSE(times->tilted());
    EXPECT_EQ(times->insets(), (ChartTimelineRow::Insets{44, 0, 0}));

    // Voltage and current together bring the fourth cell, with the current as its detail line.
    inputs.systemVoltageMv = 20000;
    inputs.systemCurrentMa = 1500;
    view.setInputs(inputs);
    EXPECT_EQ(captions(), (QStringList{"NET", "POWER IN", "LOAD", "BUS"}));
    EXPECT_EQ(view.findChildren<QWidget*>("rule").size(), 3);
    EXPECT_EQ(text("detail"), "1500 mA");

    // A new reading keeps the cells and shows its figures.
    QPointer<ValueUnitLine> net = view.findChildren<ValueUnitLine*>("value").front();
    QPointer<QLabel> detail = view.findChild<QLabel*>("detail");
    std::vector<PowerSample> faster;
    for (int minute = 0; minute <= 30; ++minute) faster.push_back(flowSample(60.0 * minute, 25, 70));
    auto next = test::flowInputs(faster);
    next.systemVoltageMv = 20000;
    next.systemCurrentMa = 1800;
    view.setInputs(next);
    // A QPointer becomes null when its widget is destroyed, so a rebuilt header is noticed here
    // before the old pointers are read.
    ASSERT_FALSE(net.isNull());
    ASSERT_FALSE(detail.isNull());
    // The load follows again as 70 - 25 = 45, and 20000 mV is shown as 20.0 volts.
    EXPECT_EQ(values(), (QStringList{"+25 W", "70", "45", "20.0"}));
    EXPECT_EQ(detail->text(), "1800 mA");

    // The current is still in these inputs, so it is the compact layout that drops the detail
    // line. The time row found earlier is kept and changes its tilt and insets in place.
    inputs.compact = true;
    view.setInputs(inputs);
    EXPECT_FALSE(view.findChild<QLabel*>("detail")) << "no current line in the popover";
    EXPECT_TRUE(times->tilted());
    EXPECT_EQ(times->insets(), (ChartTimelineRow::Insets{44, 8, 12}));
}

TEST_F(PowerFlowChartViewTest, ForecastReadoutUnderThePlot) {
    auto inputs = flowChargingInputs();
    view.setInputs(inputs);
    EXPECT_FALSE(shown("forecastReadout"));

    // With a headline and no detail the readout appears, but its detail line stays hidden.
    inputs.forecast = ForecastReadout{"Full in 40 min", std::nullopt, 12.0};
    view.setInputs(inputs);
    EXPECT_TRUE(shown("forecastReadout"));
    EXPECT_EQ(text("forecastHeadline"), "Full in 40 min");
    EXPECT_FALSE(shown("forecastDetail"));

    inputs.forecast->detail = "at the present rate";
    view.setInputs(inputs);
    EXPECT_TRUE(shown("forecastDetail"));
    EXPECT_EQ(text("forecastDetail"), "at the present rate");
    // The readout is spoken as one element, headline and detail joined by a comma.
    EXPECT_EQ(view.findChild<QWidget*>("forecastReadout")->accessibleName(), "Full in 40 min, at the present rate");
}

TEST_F(PowerFlowChartViewTest, SettingsRedrawButOnlyTheIdleTimeDerivesAgain) {
    view.setInputs(flowChargingInputs());
    view.resize(400, 320);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    // Taken after a render, so that a derivation put off until painting is already counted.
    const std::size_t derived = view.model().derivationCount();
    EXPECT_EQ(derived, 1u);
    // Newly built inputs with equal contents must not raise the count, which means they are
    // compared by value.
    view.setInputs(flowChargingInputs());
    settings.settings.modify([](PelmoxSettings& record) { record.chartSmoothing = false; });
    EXPECT_FALSE(view.model().settings().smoothed);
    view.render(&image);
    EXPECT_EQ(view.model().derivationCount(), derived);
    // Smoothing above changed the drawing alone; hiding idle time changes the derived data, so
    // exactly one more derivation is due at the next render.
    settings.settings.modify([](PelmoxSettings& record) { record.setShowIdleTimeOnGraphs(false); });
    view.render(&image);
    EXPECT_EQ(view.model().derivationCount(), derived + 1);
}

TEST_F(PowerFlowChartViewTest, TheSameInputsAgainPaintNothing) {
    // The first two arguments are built separately and equal in content; the third differs from
    // them in the voltage alone.
    PowerFlowChartInputs moved = flowChargingInputs();
    moved.systemVoltageMv = 20000;
    expectOnlyChangedInputsPaint(flowChargingInputs(), flowChargingInputs(), moved);
}

TEST_F(PowerFlowChartViewTest, TextsFollowTheWindowsTypeSize) {
    view.setInputs(flowChargingInputs());
    QWidget window;
    // The environment belongs to the window, and the view comes under its influence by becoming a
    // child of that window.
    HostEnvironment environment(window);
    view.setParent(&window);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const auto* caption = view.findChild<QLabel*>("caption");
    const auto* value = view.findChild<ValueUnitLine*>("value");
    const auto* watts = view.findChild<QLabel*>("maxWatts");
    ASSERT_TRUE(caption && value && watts);
    EXPECT_EQ(caption->font().pixelSize(), 9);
    EXPECT_EQ(value->font().pixelSize(), 16);
    EXPECT_EQ(watts->font().pixelSize(), 11);
    environment.setDynamicTypeSize(DynamicTypeSize::accessibility2);
    EXPECT_EQ(caption->font().pixelSize(), 14) << "9 x 1.5, rounded";
    // The same factor of 1.5 applies to the others: 16 becomes 24, and 11 gives 16.5, rounded to
    // 17.
    EXPECT_EQ(value->font().pixelSize(), 24);
    EXPECT_EQ(watts->font().pixelSize(), 17);
    // The view is a member of the fixture, but as a child it would be deleted together with the
    // local window; it has to be released before the window goes out of scope.
    view.setParent(nullptr);
}

TEST_F(PowerFlowChartViewTest, PaintsTheNetStateColour) {
    view.setInputs(flowChargingInputs());
    // The palette settles the appearance, so the view paints the same dark variants that are
    // looked up below.
    view.setPalette(paletteFor(Appearance::dark));
    view.resize(400, 320);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Black contains neither of the two colours, so a match can come from the painting alone.
    image.fill(Qt::black);
    view.render(&image);
    EXPECT_TRUE(test::containsColor(image, resolvedColor(ThemeColors::green(), Appearance::dark)));
    EXPECT_TRUE(test::containsColor(image, resolvedColor(ThemeColors::blue(), Appearance::dark)));
}

}  // namespace
}  // namespace pelmox
