// The recent temperature sparkline's geometry: its plotted range, colour, threshold line, time
// ticks and points; and the scheduled top-off tiles' texts.

#include <gtest/gtest.h>

#include <chrono>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlModel.h"
#include "ViewModels/BatteryControl/TemperatureSparklineModel.h"

namespace pelmox {
namespace {

namespace Spark = TemperatureSparkline;
using namespace std::chrono_literals;

// A fixed moment, 20000 whole days after the clock's epoch, so results do not depend on when the
// test runs.
const WallTime origin = WallTime{} + std::chrono::hours(24 * 20000);

// Takes offsets from origin in seconds, fractions allowed, and keeps them in the order given.
// Nothing is sorted, which lets a test pass times that run backwards.
Spark::Samples samples(std::initializer_list<std::pair<double, double>> secondsAndValues) {
    Spark::Samples made;
    for (const auto& [seconds, value] : secondsAndValues)
        made.emplace_back(origin + std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds)),
                          value);
    return made;
}

// The rows fit a height of the data's span plus one degree, but at least four, around the middle
// of the data. For 30 and 33 the middle is 31.5 and the height 4, giving 29.5 to 33.5; for 20 and
// 40 the height is 21, giving 19.5 to 40.5. Without data the middle is 0.
TEST(TemperatureSparklineModelTest, TheRangeIsCentredOnTheDataAtLeastFourDegreesTall) {
    struct Case {
        Spark::Samples data;
        double lo;
        double hi;
    };
    const Case cases[] = {
        {samples({{0, 35}, {60, 35}, {120, 35}}), 33, 37},
        {samples({{0, 30}, {60, 33}}), 29.5, 33.5},
        {samples({{0, 20}, {60, 40}}), 19.5, 40.5},
        {{}, -2, 2},
    };
    for (const Case& c : cases) {
        const Spark::Bounds bounds = Spark::yBounds(c.data);
        EXPECT_DOUBLE_EQ(bounds.lo, c.lo);
        EXPECT_DOUBLE_EQ(bounds.hi, c.hi);
    }
    const Spark::Bounds flat{33, 37};
    // A threshold exactly at an edge or outside gets no dashed line.
    EXPECT_TRUE(Spark::showsThreshold(36, flat));
    EXPECT_FALSE(Spark::showsThreshold(37, flat));
    EXPECT_FALSE(Spark::showsThreshold(33, flat));
    EXPECT_FALSE(Spark::showsThreshold(45, flat));
    // The flat line runs at mid-height; the plot is never under a point.
    const Spark::Rect plot = Spark::plotRect(246, 64);
    EXPECT_DOUBLE_EQ(Spark::yOf(35, flat, plot), plot.y + plot.height / 2);
    // A 10 by 10 area is too small for the plot's margins, so both sides stop at 1 instead of
    // reaching zero or below.
    EXPECT_DOUBLE_EQ(Spark::plotRect(10, 10).width, 1);
    EXPECT_DOUBLE_EQ(Spark::plotRect(10, 10).height, 1);
    EXPECT_EQ(Spark::degreeText(37), "37.0°");
}

// The arguments are the reading, the upper limit and the lower limit. Both limits are inclusive:
// 38 is already red and 35 already orange, while 34.9 falls to teal.
TEST(TemperatureSparklineModelTest, TheNewestReadingColoursTheLineAgainstTheHeatRule) {
    EXPECT_EQ(Spark::lineColor(38, 38, 35), ThemeColors::red());
    EXPECT_EQ(Spark::lineColor(35, 38, 35), ThemeColors::orange());
    EXPECT_EQ(Spark::lineColor(34.9, 38, 35), ThemeColors::teal());
    // An empty series reads as 0, the same value its range is centred on.
    EXPECT_DOUBLE_EQ(Spark::current({}), 0);
}

// Four ticks divide the 5400 s into steps of 1800 s. Points ignore time: the second reading comes
// after 10 s, yet sits at half the width because it is the middle one of three.
TEST(TemperatureSparklineModelTest, TicksSplitTheTimeSpanWhilePointsSpreadByPosition) {
    const auto uneven = samples({{0, 30}, {10, 31}, {5400, 32}});
    const auto ticks = Spark::tickTimes(uneven);
    EXPECT_EQ(ticks[1] - ticks[0], 1800s);
    EXPECT_EQ(ticks[3] - ticks[0], 5400s);
    const Spark::Rect plot = Spark::plotRect(246, 64);
    const auto points = Spark::points(uneven, Spark::yBounds(uneven), plot);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].first, plot.x);
    EXPECT_DOUBLE_EQ(points[1].first, plot.x + plot.width / 2);
    EXPECT_DOUBLE_EQ(points[2].first, plot.maxX());
    // 35 h 59 min: clock times; 36 h: weekdays; backwards: every tick at the first time.
    EXPECT_FALSE(Spark::ticksShowWeekdays(samples({{0, 30}, {129540, 31}})));
    EXPECT_TRUE(Spark::ticksShowWeekdays(samples({{0, 30}, {129600, 31}})));
    // The last time lies before the first, so the span counts as zero and the ticks do not run
    // backwards. It also stays far from the 36 hours that bring weekdays.
    const auto backwards = Spark::tickTimes(samples({{600, 30}, {0, 31}}));
    for (const WallTime tick : backwards) EXPECT_EQ(tick, backwards[0]);
    EXPECT_FALSE(Spark::ticksShowWeekdays(samples({{600, 30}, {0, 31}})));
}

TEST(TemperatureSparklineModelTest, TilesCountTheirRulesAndTheManualTileShowsItsMessage) {
    namespace Rules = AdvancedBatteryControlRules;
    // A count of zero turns the tile off and replaces the count with an invitation. The accessible
    // label repeats the detail after the state, so both have to change together.
    const auto none = Rules::ruleTile("calendar", "Calendar", 0);
    EXPECT_EQ(none.detail, "Add a rule");
    EXPECT_FALSE(none.on);
    EXPECT_EQ(none.accessibleLabel, "Calendar trigger, idle. Add a rule.");
    EXPECT_EQ(Rules::ruleTile("location", "Geofence", 1).detail, "1 rule");
    EXPECT_EQ(Rules::ruleTile("calendar", "Calendar", 2).accessibleLabel, "Calendar trigger, active. 2 rules.");
    // A given message takes the place of the tile's usual detail even while a top-off is running,
    // and the running state alone still disables the tile and changes its icon.
    const auto running = Rules::manualTile(true, std::string("Couldn’t start — try again"));
    EXPECT_EQ(running.detail, "Couldn’t start — try again");
    EXPECT_TRUE(running.disabled);
    EXPECT_EQ(running.icon, "bolt.badge.clock.fill");
    EXPECT_EQ(Rules::manualTile(false, std::nullopt).icon, "bolt.fill");
}

}  // namespace
}  // namespace pelmox
