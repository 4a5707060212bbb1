/*
 * Feeds battery samples and forecasts to a chart view with setInputs, then reads back its labels,
 * margins, fonts and pixels. Most tests start from chargingInputs and change just the fields they
 * are about, and child widgets are looked up by object name through the fixture's text and shown.
 * The view is a member of the fixture, so a test that lends it to a local window must take it back
 * before that window goes, or the window would destroy it as a child. Settings are changed through
 * the fixture's store, and the view is expected to follow without being given its inputs again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "Models/Settings/TextScaleStore.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/ChartSamples.h"
#include "Support/ImageColors.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"
#include "Views/Charts/BatteryLevelChartView.h"
#include "Views/Charts/ChartViewFixture.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using test::chartSample;
using test::forecastLine;

class BatteryLevelChartViewTest : public test::ChartViewFixture<BatteryLevelChartView> {};

// Three samples 600 s apart climb from 40 to 46 percent over 1200 s, which is where the spoken
// "range 40 to 46 percent over 20 minutes" comes from.
BatteryLevelChartInputs chargingInputs() {
    BatteryLevelChartInputs inputs;
    inputs.samples = PowerSampleList(std::vector<PowerSample>{
        chartSample(0, 40, true, true), chartSample(600, 43, true, true),
        chartSample(1200, 46, true, true)});
    // The present value is set apart from the samples, so a test that replaces the samples has to
    // keep this in step when it checks the value shown.
    inputs.currentDisplayPercent = 46;
    return inputs;
}

TEST_F(BatteryLevelChartViewTest, PlaceholderUntilTwoSamples) {
    auto inputs = chargingInputs();
    inputs.samples = PowerSampleList(std::vector<PowerSample>{chartSample(0, 40, true, true)});
    // A forecast is supplied on purpose: one sample is still too few, so neither the plot nor the
    // forecast's caption may appear.
    inputs.pelmoxForecast = forecastLine({{0, 40}, {3600, 80}}, "Full in 1h");
    view.setInputs(inputs);
    EXPECT_TRUE(shown("placeholder"));
    EXPECT_EQ(text("placeholder"), QString("Collecting data…"));
    EXPECT_FALSE(shown("plot"));
    EXPECT_FALSE(shown("timeRow"));
    EXPECT_FALSE(shown("forecastCaptions"));
    EXPECT_EQ(view.accessibleName(), "Battery Level");
    EXPECT_EQ(view.accessibleDescription(), "Collecting data");
}

TEST_F(BatteryLevelChartViewTest, ShowsTheModelsTextsAroundThePlot) {
    auto inputs = chargingInputs();
    inputs.title = std::nullopt;
    // The line starts at the last sample (1200 s, 46 percent) and ends 3600 s later, which agrees
    // with the text "Full in 1h".
    inputs.systemForecast = forecastLine({{1200, 46}, {4800, 80}}, "Full in 1h");
    view.setInputs(inputs);
    EXPECT_FALSE(shown("placeholder"));
    EXPECT_FALSE(shown("title"));
    EXPECT_TRUE(shown("plot"));
    EXPECT_EQ(text("currentValue"), "46%");
    EXPECT_TRUE(shown("timeRow"));
    const auto captions = view.findChildren<QLabel*>("forecastCaption");
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0]->text(), QString("macOS · Full in 1h"));
    // A new forecast text keeps the caption's row.
    inputs.systemForecast = forecastLine({{1200, 46}, {4200, 80}}, "Full in 50m");
    view.setInputs(inputs);
    // The two lists hold pointers, so equality means the very same label was reused. It has to be
    // an ASSERT: had the row been rebuilt, captions[0] below would point to a deleted label.
    ASSERT_EQ(view.findChildren<QLabel*>("forecastCaption"), captions);
    EXPECT_EQ(captions[0]->text(), QString("macOS · Full in 50m"));
    EXPECT_EQ(view.accessibleName(), "Battery level over time");
    // The range covers the samples alone; the forecast's 80 percent is not part of it.
    EXPECT_EQ(view.accessibleDescription(),
              "Currently 46 percent, range 40 to 46 percent over 20 minutes");

    // The measured row width feeds the padding that keeps the labels over the history.
    view.resize(340, 200);
    view.show();
    // Showing the view posts layout work, and the row has its final width once those events have
    // been delivered.
    test::processPostedEvents();
    const auto* row = view.findChild<QWidget*>("timeRow");
    EXPECT_DOUBLE_EQ(view.timelineRowWidth(), row->width());
    // Layout margins are whole pixels, so the model's padding is rounded before the two are
    // compared.
    EXPECT_EQ(row->layout()->contentsMargins().right(),
              static_cast<int>(std::lround(view.model().timeRowTrailingPadding(row->width()))));
    // The forecast runs to 4200 s while the history ends at 1200 s, so a sizeable part of the row
    // must stay free of labels on the right.
    EXPECT_GT(row->layout()->contentsMargins().right(), 48);
}

TEST_F(BatteryLevelChartViewTest, TextsFollowTheWindowsTypeSize) {
    auto inputs = chargingInputs();
    inputs.pelmoxForecast = forecastLine({{1200, 46}, {4800, 80}}, "Full in 1h");
    view.setInputs(inputs);
    QWidget window;
    HostEnvironment environment(window);
    // The view takes its type size from the window it sits in, so it is moved under the window
    // that the environment belongs to.
    view.setParent(&window);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const auto* value = view.findChild<QLabel*>("currentValue");
    const auto* caption = view.findChild<QLabel*>("forecastCaption");
    ASSERT_TRUE(value && caption);
    EXPECT_EQ(value->font().pixelSize(), 15);
    EXPECT_EQ(value->font().weight(), QFont::DemiBold);
    EXPECT_EQ(caption->font().pixelSize(), 11);
    environment.setDynamicTypeSize(DynamicTypeSize::accessibility2);
    // 15 x 1.5 is 22.5 and 11 x 1.5 is 16.5; both halves go up, where cutting off the fraction
    // would give 22 and 16.
    EXPECT_EQ(value->font().pixelSize(), 23) << "15 x 1.5, rounded";
    EXPECT_EQ(caption->font().pixelSize(), 17) << "11 x 1.5, rounded";
    // A QWidget deletes its children, and the window is destroyed before the fixture's view.
    // Letting go here keeps the view from being deleted as a child.
    view.setParent(nullptr);
}

// "100%" at the top of the scale and as the present value stays whole at every text scale, on
// the way up and back: the columns widen with their texts, and the time row and the captions
// start where the plot does.
TEST_F(BatteryLevelChartViewTest, PercentagesStayWholeAtEveryTextScale) {
    auto inputs = chargingInputs();
    inputs.samples = PowerSampleList(std::vector<PowerSample>{
        chartSample(0, 94, true, true), chartSample(600, 98, true, true), chartSample(1200, 100, true, true)});
    inputs.currentDisplayPercent = 100;
    // A flat forecast at 100 percent gives the captions a row, so that its left margin can be
    // compared with the plot's start below.
    inputs.pelmoxForecast = forecastLine({{1200, 100}, {4800, 100}}, "Full");
    view.setInputs(inputs);
    QWidget window;
    TextScaleStore textScale;
    new HostEnvironment(window, DynamicTypeSize::large, textScale);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(&view);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(420, 240);
    window.show();
    // The column is the parent of the axis labels; its width decides where the time row and the
    // captions begin.
    const auto* column = view.findChild<QLabel*>("axisTop")->parentWidget();
    const auto* row = view.findChild<QWidget*>("timeRow");
    const auto* captions = view.findChild<QWidget*>("forecastCaptions");
    // The order goes up, down to the smallest, then up again, and reaches xxl from two different
    // scales. A column that could widen but not shrink, or that kept a width from the previous
    // scale, would show up here.
    for (const TextScale scale : {TextScale::m, TextScale::xxl, TextScale::xxs, TextScale::xl, TextScale::xxl}) {
        SCOPED_TRACE(static_cast<int>(scale));
        textScale.multiplier.set(multiplier(scale));
        textScale.dynamicTypeSize.set(dynamicTypeSize(scale));
        // The two values are set one after the other; the widths are measured after the events of
        // both have been handled.
        QApplication::processEvents();
        for (const char* name : {"axisTop", "axisMiddle", "axisBottom", "currentValue"}) {
            const auto* label = view.findChild<TokenLabel*>(name);
            SCOPED_TRACE(name);
            // The font metrics are those of the current scale, so a label narrower than its text's
            // advance would be cut off.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
        // The width check alone would also pass for a shortened text, so the full wording is
        // checked as well.
        EXPECT_EQ(text("axisTop"), "100%");
        EXPECT_EQ(text("currentValue"), "100%");
        // The plot begins 4 pixels right of the column, and both margins are recomputed from the
        // column's width at this scale.
        EXPECT_EQ(row->layout()->contentsMargins().left(), column->width() + 4);
        EXPECT_EQ(captions->layout()->contentsMargins().left(), column->width() + 4);
    }
    // Taking the widget out of the layout leaves it a child of the window, so the parent has to be
    // cleared too before the window is destroyed.
    layout->removeWidget(&view);
    view.setParent(nullptr);
}

TEST_F(BatteryLevelChartViewTest, IdleTimeSettingRedrawsWithTheOtherAxis) {
    auto inputs = chargingInputs();
    // Two samples a minute apart are followed by one at 7200 s, which leaves a stretch of almost
    // two hours without data.
    inputs.samples = PowerSampleList(std::vector<PowerSample>{
        chartSample(0, 40), chartSample(60, 39.5), chartSample(7200, 39, false, false, true)});
    view.setInputs(inputs);
    EXPECT_TRUE(view.model().showIdleTime());
    // No setInputs and no event processing follow, so the view has to react to the settings store
    // itself, within this call.
    settings.settings.modify([](PelmoxSettings& record) { record.setShowIdleTimeOnGraphs(false); });
    EXPECT_FALSE(view.model().showIdleTime());
    // With idle time hidden, the axis records the skipped stretch as a gap.
    EXPECT_FALSE(view.model().timeAxis().gaps.empty());
}

TEST_F(BatteryLevelChartViewTest, PaintsThePhaseColours) {
    view.setInputs(chargingInputs());
    // The palette and the expected green below must belong to the same appearance, or the colours
    // could not match.
    view.setPalette(paletteFor(Appearance::dark));
    view.resize(340, 160);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is filled first to keep leftover memory from
    // passing for the green.
    image.fill(Qt::black);
    view.render(&image);
    // Some pixel of the plot carries the charging green.
    const QColor green = resolvedColor(BatteryLevelChartModel::phaseColor(PhaseSegment::pluggedCharging),
                                       Appearance::dark);
    EXPECT_TRUE(test::containsColor(image, green));
}

}  // namespace
}  // namespace pelmox
