/*
 * Checks how a list of power samples becomes the series behind the power-flow chart: power in,
 * load, net power, gap flags, time axis and the half range of a scale centred on zero. Each test
 * builds samples with flowSample, passes them through deriveFlow and reads the resulting
 * FlowDerived, so the tests share no state. The load is net minus power in, so a drawn load is
 * negative, and a sample taken on battery has no power in at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/PowerFlowSamples.h"
#include "ViewModels/Charts/PowerFlow/FlowDerived.h"

namespace pelmox {
namespace {

using test::flowSample;
using FlowSeries = std::vector<std::optional<double>>;
constexpr double kFlowNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFlowInf = std::numeric_limits<double>::infinity();

// The 20 is the smallest half range the tests expect back: an empty list and a 5 W peak both give
// 20.
FlowDerived deriveFlow(const std::vector<PowerSample>& samples, bool showIdleTime = true) {
    return FlowDerived::build(PowerSampleList(samples), 20, showIdleTime);
}

TEST(FlowDerivedTest, PowerInLoadAndNetPerSample) {
    // On battery: no power in, the load is the battery's discharge.
    const auto battery = deriveFlow({flowSample(0, -10), flowSample(60, -10)});
    EXPECT_EQ(battery.powerIn, (FlowSeries{std::nullopt, std::nullopt}));
    EXPECT_EQ(battery.load, (FlowSeries{-10.0, -10.0}));
    EXPECT_EQ(battery.net, (std::vector<double>{-10, -10}));
    EXPECT_EQ(battery.halfRange, 20);
    EXPECT_EQ(battery.gapFlags, (std::vector<bool>{false, false}));
    EXPECT_EQ(battery.timestamps.size(), 2u);

    // Charging: 60 W in, 20 W into the battery, 40 W drawn.
    const auto charging = deriveFlow({flowSample(0, 20, 60), flowSample(60, 5, 15, true)});
    EXPECT_EQ(charging.powerIn, (FlowSeries{60.0, 15.0}));
    EXPECT_EQ(charging.load, (FlowSeries{-40.0, -10.0}));
    EXPECT_EQ(charging.net, (std::vector<double>{20, 5}));
    // The largest magnitude of all three series is the 60 W coming in, and that alone sets the
    // half range.
    EXPECT_EQ(charging.halfRange, 60);
    EXPECT_EQ(charging.gapFlags, (std::vector<bool>{false, true}));

    const auto empty = deriveFlow({});
    EXPECT_TRUE(empty.powerIn.empty() && empty.load.empty() && empty.net.empty());
    EXPECT_EQ(empty.halfRange, 20);
}

TEST(FlowDerivedTest, HalfRangeReachesThePeakInWholeSteps) {
    struct Case {
        double peak;
        double halfRange;
    };
    // The table fits steps of 10 up to 40, of 20 up to 100 and of 50 above that. A peak on a step
    // keeps it (40 gives 40), and a slight excess takes the next one (40.5 gives 60).
    const Case cases[] = {{5, 20},    {20, 20},   {24, 30},   {25, 30},   {33, 40},   {40, 40},
                          {40.5, 60}, {45, 60},   {60, 60},   {61, 80},   {75, 80},   {95, 100},
                          {100, 100}, {101, 150}, {140, 150}, {150, 150}, {175, 200}, {250, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        // The peak carried by each series in turn: power in, the load, the net power.
        EXPECT_EQ(deriveFlow({flowSample(0, c.peak - 1, c.peak)}).halfRange, c.halfRange);
        EXPECT_EQ(deriveFlow({flowSample(0, 0, c.peak)}).halfRange, c.halfRange);
        EXPECT_EQ(deriveFlow({flowSample(0, -c.peak)}).halfRange, c.halfRange);
        EXPECT_EQ(deriveFlow({flowSample(0, c.peak, c.peak + 0.0)}).halfRange, c.halfRange);
    }
}

TEST(FlowDerivedTest, NonFiniteReadingsLeaveTheScaleFinite) {
    const auto derived = deriveFlow({flowSample(0, kFlowNaN, 30), flowSample(60, 5, kFlowInf), flowSample(120, -kFlowInf),
                                 flowSample(180, -12, kFlowNaN)});
    // Only finite values may set the scale: of 30, 5 and -12 the largest magnitude is 30.
    EXPECT_EQ(derived.halfRange, 30);
    // The readings stay as they are; the drawing skips them.
    EXPECT_TRUE(std::isnan(derived.net[0]));
    EXPECT_EQ(derived.powerIn[1], kFlowInf);
    EXPECT_TRUE(std::isnan(*derived.load[3]));
}

TEST(FlowDerivedTest, IdleGapsCollapseOnlyWhenIdleTimeIsHidden) {
    // The third sample carries the gap flag and comes 7200 s after the second. The axis lists that
    // gap only when idle time is hidden.
    const std::vector<PowerSample> samples{flowSample(0, -5), flowSample(60, -5), flowSample(7260, -5, std::nullopt, true),
                                           flowSample(7320, -5)};
    const auto shown = deriveFlow(samples, true);
    EXPECT_FALSE(shown.axis.collapseIdle);
    EXPECT_TRUE(shown.axis.gaps.empty());
    const auto hidden = deriveFlow(samples, false);
    EXPECT_TRUE(hidden.axis.collapseIdle);
    EXPECT_EQ(hidden.axis.gaps.size(), 1u);
}

}  // namespace
}  // namespace pelmox
