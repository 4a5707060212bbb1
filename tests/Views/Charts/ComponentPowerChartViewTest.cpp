/*
 * Tests a chart of power per component: its scale labels, its time row, how often it derives its
 * data and what it paints. Most tests start from busyInputs, whose hour without samples gives the
 * idle-time setting something to hide. Settings go through modify into the store that the view
 * reads, so the view has to follow them with no new inputs. The derivation count tells a mere
 * redraw from a recomputation of the data.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>

#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/ChartSamples.h"
#include "Support/ImageColors.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"
#include "Utilities/ThemeColors.h"
#include "Views/Charts/ChartTimelineRow.h"
#include "Views/Charts/ChartViewFixture.h"
#include "Views/Charts/ComponentPowerChartView.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

using test::componentSample;

class ComponentPowerChartViewTest : public test::ChartViewFixture<ComponentPowerChartView> {
  protected:
    // Changes the record in the fixture's own store; tests call it after the view exists to see
    // the view react.
    void modify(const std::function<void(PelmoxSettings&)>& change) { settings.settings.modify(change); }
};

// Ten minutes of cpu 9 W, gpu 2 W, ane 0.5 W, ram 1 W, then an idle hour.
ComponentPowerChartInputs busyInputs(bool compact = false) {
    std::vector<PowerSample> samples;
    // The bound is inclusive, giving eleven samples from 0 to 600 s.
    for (int minute = 0; minute <= 10; ++minute) {
        samples.push_back(componentSample(60.0 * minute, {1, 8, 2, 0.5, 1}, -16));
    }
    // This sample comes 3660 s after the one at 600 s. The next follows a minute later, so the gap
    // has data on both sides.
    samples.push_back(componentSample(4260, {1, 8, 2, 0.5, 1}, -16, std::nullopt, false, true));
    samples.push_back(componentSample(4320, {1, 8, 2, 0.5, 1}, -16));
    ComponentPowerChartInputs inputs;
    inputs.samples = PowerSampleList(samples);
    inputs.compact = compact;
    return inputs;
}

TEST_F(ComponentPowerChartViewTest, ShowsTheScaleAndTimeLabelsOfTheModel) {
    view.setInputs(busyInputs());
    EXPECT_TRUE(shown("plot"));
    EXPECT_EQ(text("maxWatts"), "10 W");  // cpu peaks at 9 W: step 2
    EXPECT_EQ(text("midWatts"), "5 W");
    EXPECT_EQ(text("zeroWatts"), "0 W");
    EXPECT_TRUE(shown("timeRow"));
    // This pointer is used again after further setInputs calls, so the row must be updated in
    // place and not replaced.
    const auto* times = view.findChild<ChartTimelineRow*>("timeRow");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->labels(), view.model().timeLabels());
    EXPECT_EQ(times->labels().size(), 5u);
    EXPECT_FALSE(times->tilted());
    EXPECT_EQ(times->insets(), (ChartTimelineRow::Insets{44, 0, 0}));

    modify([](PelmoxSettings& record) { record.chartStackedComponents = true; });
    // 9 + 2 + 0.5 + 1 = 12.5 W, and the next multiple of the 2 W step is 14.
    EXPECT_EQ(text("maxWatts"), "14 W");  // the stack of 12.5 W

    view.setInputs(busyInputs(true));
    EXPECT_TRUE(times->tilted());
    EXPECT_EQ(times->insets(), (ChartTimelineRow::Insets{44, 8, 12}));
    // Compact mode tilts the labels and reserves 8 and 12 pixels of height besides the text, where
    // the normal row has 0 and 0.
    EXPECT_EQ(times->sizeHint().height(), 8 + times->fontMetrics().height() + 12);

    // A single sample spans no time, so there is nothing for the time row to label.
    ComponentPowerChartInputs single;
    single.samples = PowerSampleList(std::vector<PowerSample>{componentSample(0, {1, 1, 1, 1, 1})});
    view.setInputs(single);
    EXPECT_FALSE(shown("timeRow"));
}

TEST_F(ComponentPowerChartViewTest, SettingsRedrawButOnlyTheIdleTimeDerivesAgain) {
    const auto inputs = busyInputs();
    view.setInputs(inputs);
    view.resize(400, 240);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    // The empty window the view started with was derived once too.
    const std::size_t derived = view.model().derivationCount();
    // Painting again must reuse the derived data; the count is taken after the first render, so
    // work done there is not held against this one.
    view.render(&image);
    ASSERT_EQ(view.model().derivationCount(), derived);

    // Stacking and smoothing change how the derived data is drawn and not the data itself, so the
    // count has to stay put, even after the same inputs are handed over again.
    modify([](PelmoxSettings& record) {
        record.chartStackedComponents = true;
        record.chartSmoothing = false;
    });
    EXPECT_TRUE(view.model().settings().stacked);
    EXPECT_FALSE(view.model().settings().smoothed);
    view.setInputs(inputs);
    view.render(&image);
    EXPECT_EQ(view.model().derivationCount(), derived);

    modify([](PelmoxSettings& record) { record.setShowIdleTimeOnGraphs(false); });
    // Rendering before the count is read means that the check holds whether the view derives at
    // once or when it next paints.
    view.render(&image);
    EXPECT_FALSE(view.model().settings().showIdleTime);
    // Hiding idle time changes the time axis, so one new derivation is needed, and exactly one.
    EXPECT_EQ(view.model().derivationCount(), derived + 1);
    EXPECT_FALSE(view.model().derived().axis.gaps.empty());
}

TEST_F(ComponentPowerChartViewTest, TheSameInputsAgainPaintNothing) {
    ComponentPowerChartInputs moved = busyInputs();
    // The samples stay equal, so the repaint has to come from this figure alone.
    moved.sessionEnergy_Wh = 1.5;
    // Two calls build two separate sample lists, so a view that compared addresses instead of
    // values would repaint and fail.
    expectOnlyChangedInputsPaint(busyInputs(), busyInputs(), moved);
}

TEST_F(ComponentPowerChartViewTest, TextsFollowTheWindowsTypeSize) {
    view.setInputs(busyInputs());
    QWidget window;
    HostEnvironment environment(window);
    view.setParent(&window);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const auto* watts = view.findChild<QLabel*>("maxWatts");
    const auto* times = view.findChild<QWidget*>("timeRow");
    ASSERT_TRUE(watts && times);
    EXPECT_EQ(watts->font().pixelSize(), 11);
    EXPECT_EQ(times->font().pixelSize(), 11);
    environment.setDynamicTypeSize(DynamicTypeSize::accessibility2);
    // 11 x 1.5 is 16.5, which goes up to 17 for the scale labels and the time row alike.
    EXPECT_EQ(watts->font().pixelSize(), 17) << "11 x 1.5, rounded";
    EXPECT_EQ(times->font().pixelSize(), 17);
    // The fixture owns the view, so it must leave the window before the window deletes its
    // children.
    view.setParent(nullptr);
}

TEST_F(ComponentPowerChartViewTest, PaintsTheSeriesColours) {
    view.setInputs(busyInputs());
    view.setPalette(paletteFor(Appearance::dark));
    view.resize(400, 400);
    QImage whole(view.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::black);
    view.render(&whole);
    // Only the plot: the strip above it has blue too.
    const auto* plot = view.findChild<QWidget*>("plot");
    ASSERT_TRUE(plot);
    // The plot's position is read after the render, because a view that was not shown gets its
    // layout then. The origin is mapped to the view's coordinates, which are also the image's
    // pixels.
    const QImage image = whole.copy(QRect(plot->mapTo(&view, QPoint(0, 0)), plot->size()));
    // Copying from a null image gives a null image, and the colour search below needs real pixels.
    ASSERT_FALSE(image.isNull());
    // Some pixel of the plot carries the CPU outline's blue, nearly whole where the line covers
    // a row only in part (no other series is near it).
    const QColor blue = resolvedColor(ThemeColors::blue(), Appearance::dark);
    EXPECT_TRUE(test::containsColor(image, blue, 48));
}

}  // namespace
}  // namespace pelmox
