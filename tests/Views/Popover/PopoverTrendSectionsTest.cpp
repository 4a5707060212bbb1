/*
 * Builds the popover's health and cycle trend sections from a gallery workspace and checks that
 * they follow the shared popover state. The section context ties together the environment, the
 * state and a refresh signal: the test fills the state's capacity log, emits the signal and reads
 * the new values from the chart models.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QLayout>
#include <QWidget>

#include "GalleryCatalog.h"
#include "Models/History/UnixTime.h"
#include "Support/QtTestApplication.h"
#include "Support/ScopedTimeZone.h"
#include "Views/Charts/BatteryTrendChartView.h"
#include "Views/Popover/PopoverSections.h"

namespace pelmox {
namespace {

// Days are 86400 seconds apart, so day 0 and day 1 give consecutive entries at the same time of
// day. The conversion result is dereferenced unchecked, so the offset must stay within its range.
CapacityLogEntry popoverLogDay(int day, double health, std::int64_t cycles) {
    CapacityLogEntry entry;
    entry.timestamp = *dateFromUnixSeconds(1736078400 + day * 86400.0);
    entry.healthPct = health;
    entry.cycleCount = cycles;
    return entry;
}

// The popover's trend sections read the popover's capacity log and follow its refreshes.
TEST(PopoverTrendSectionsTest, TrendsFollowThePopoversCapacityLog) {
    test::qtApplication();
    test::ScopedTimeZone utc("UTC");
    gallery::GalleryWorkspace workspace;
    DisplayState display = workspace.viewModel().displayState.get();
    display.designCycleCount = 1000;
    workspace.viewModel().displayState.set(display);
    const PopoverEnvironment environment = workspace.popoverEnvironment();
    PopoverState state;
    PopoverSectionContext context(environment, state, [] {});

    const auto widgets = makeSectionWidgets(PopoverSection::healthTrend, context);
    ASSERT_TRUE(widgets.content);
    std::unique_ptr<QWidget> health(widgets.content());
    std::unique_ptr<QWidget> cycles(makeSectionWidgets(PopoverSection::cycleTrend, context).content());
    auto* healthChart = health->findChild<HealthTrendView*>();
    auto* cycleChart = cycles->findChild<CycleTrendView*>();
    ASSERT_TRUE(healthChart && cycleChart);
    EXPECT_TRUE(healthChart->model().showsPlaceholder());
    EXPECT_EQ(health->layout()->contentsMargins(), QMargins(16, 0, 16, 0));

    state.capacityLog = {popoverLogDay(0, 95, 998), popoverLogDay(1, 94.5, 1002)};
    // The log is assigned first because the signal carries no data; the sections read the state
    // when it fires.
    context.refreshed.emit();
    EXPECT_FALSE(healthChart->model().showsPlaceholder());
    EXPECT_EQ(healthChart->model().currentValueText(), "94.5%");
    EXPECT_EQ(cycleChart->model().designCycleCount(), 1000);
    // The later entry supplies the current value, and 1002 is shown uncapped although the design
    // count is 1000.
    EXPECT_EQ(cycleChart->model().currentValueText(), "1002");
}

}  // namespace
}  // namespace pelmox
