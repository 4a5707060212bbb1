/*
 * Checks the values that the component chart derives from power samples: five series of watts, the
 * whole system's consumption, and the time axis with its gap flags. Samples are built by hand and
 * passed through build, and the arithmetic of one sample is tested apart from what depends on the
 * whole window. The cpu value is the sum of the first two component readings, and other is what
 * the consumption leaves after the four named parts. An absent value and one that is not a number
 * are different results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Models/History/UnixTime.h"
#include "Support/ChartSamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ComponentPower/ComponentDerived.h"

namespace pelmox {
namespace {

using test::componentSample;
using test::ComponentWatts;

constexpr double kDerivedNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDerivedInf = std::numeric_limits<double>::infinity();
const std::optional<double> kDerivedNone;

// 1 + 2 + 3 + 4 + 2 = 12 W of components.
constexpr ComponentWatts kTwelveWatts{1, 2, 3, 4, 2};

// Idle time is shown by default, so flagged gaps stay at full length on the axis unless a test
// passes false.
ComponentDerived derive(std::vector<PowerSample> samples, bool showIdleTime = true) {
    return ComponentDerived::build(PowerSampleList(samples), showIdleTime);
}

TEST(ComponentDerivedTest, SeriesValuesAndConsumptionOfOneSample) {
    struct Case {
        const char* name;
        PowerSample sample;
        std::optional<double> consumption;
        // cpu, gpu, ane, ram, other
        std::vector<std::optional<double>> values;
    };
    // Consumption is the power in, or 0 on battery when none is given, minus the battery reading,
    // and not below 0. The battery reading is negative while discharging: 15 − (−2) = 17 W, of
    // which 12 W are parts and 5 W other. On external power without a power-in reading there is
    // nothing to compute from, so both consumption and other are absent.
    const Case cases[] = {
        {"on battery: the battery's discharge", componentSample(0, kTwelveWatts, -18), 18, {3, 3, 4, 2, 6}},
        {"small charge reading on battery", componentSample(0, kTwelveWatts, 1), 0, {3, 3, 4, 2, 0}},
        {"P-cores missing: no cpu and no other",
         componentSample(0, {1.2, kDerivedNone, 3, 4, 2}, -18),
         18,
         {kDerivedNone, 3, 4, 2, kDerivedNone}},
        {"external without a power-in reading",
         componentSample(0, kTwelveWatts, 5, kDerivedNone, true),
         kDerivedNone,
         {3, 3, 4, 2, kDerivedNone}},
        {"external: power in minus battery", componentSample(0, kTwelveWatts, 25, 60, true), 35, {3, 3, 4, 2, 23}},
        {"consumption below the parts: other 0", componentSample(0, kTwelveWatts, -8), 8, {3, 3, 4, 2, 0}},
        {"power in below the charge: consumption 0",
         componentSample(0, kTwelveWatts, 30, 20, true),
         0,
         {3, 3, 4, 2, 0}},
        {"power in not a number: consumption 0",
         componentSample(0, kTwelveWatts, 5, kDerivedNaN, true),
         0,
         {3, 3, 4, 2, 0}},
        {"power in infinite: no consumption",
         componentSample(0, kTwelveWatts, 5, kDerivedInf, true),
         kDerivedNone,
         {3, 3, 4, 2, kDerivedNone}},
        {"a component not a number: no other",
         componentSample(0, {1, 2, kDerivedNaN, 4, 2}, -18),
         18,
         {3, kDerivedNaN, 4, 2, kDerivedNone}},
        {"power in given on battery still counts", componentSample(0, kTwelveWatts, -2, 15), 17, {3, 3, 4, 2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComponentDerived::systemConsumptionW(c.sample), c.consumption);
        const auto derived = derive({c.sample});
        ASSERT_EQ(derived.series.size(), 5u);
        for (std::size_t s = 0; s < 5; ++s) {
            SCOPED_TRACE(derived.series[s].id);
            ASSERT_EQ(derived.series[s].values.size(), 1u);
            const auto& got = derived.series[s].values[0];
            const auto& want = c.values[s];
            ASSERT_EQ(got.has_value(), want.has_value());
            // NaN does not equal itself, so an expected NaN needs its own check; EXPECT_DOUBLE_EQ
            // would fail on it.
            if (want && std::isnan(*want)) {
                EXPECT_TRUE(std::isnan(*got));
            } else if (want) {
                EXPECT_DOUBLE_EQ(*got, *want);
            }
            // With a single sample the last value exists exactly when that sample has one, and a
            // NaN counts as present.
            EXPECT_EQ(derived.series[s].lastValue.has_value(), want.has_value());
        }
        EXPECT_EQ(derived.latestConsumptionW, c.consumption);
    }
}

TEST(ComponentDerivedTest, FiveSeriesInTheirOrderWithTheirLooks) {
    // An empty window still yields the five series with their looks, so they can be indexed
    // without looking at the sample count.
    const auto derived = derive({});
    const std::vector<std::tuple<std::string, std::string, Color>> expected{{"cpu", "CPU", ThemeColors::blue()},
                                                                            {"gpu", "GPU", ThemeColors::purple()},
                                                                            {"ane", "ANE", ThemeColors::silver()},
                                                                            {"ram", "RAM", ThemeColors::rust()},
                                                                            {"other", "Other", ThemeColors::beige()}};
    ASSERT_EQ(derived.series.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(derived.series[i].id, std::get<0>(expected[i]));
        EXPECT_EQ(derived.series[i].label, std::get<1>(expected[i]));
        EXPECT_EQ(derived.series[i].color, std::get<2>(expected[i]));
        EXPECT_TRUE(derived.series[i].values.empty());
        EXPECT_FALSE(derived.series[i].lastValue);
    }
    EXPECT_TRUE(derived.timestamps.empty());
    EXPECT_TRUE(derived.gapFlags.empty());
    EXPECT_FALSE(derived.latestConsumptionW);
    EXPECT_EQ(derived.axis.span, 1);
}

TEST(ComponentDerivedTest, WindowWideValues) {
    const auto derived = derive({
        componentSample(0, kTwelveWatts, -15),
        componentSample(60, {1, 2, 3, 4, 2}, -20),
        componentSample(3600, {2, 2, 3, 4, kDerivedNone}, 5, kDerivedNone, true, true),  // gap, no consumption
        componentSample(3660, {2, 3, 3, 4, kDerivedNone}, 5, kDerivedNone, true),
    });
    // The newest consumption is the second sample's: the newer ones have none.
    EXPECT_EQ(derived.latestConsumptionW, 20);
    // A series takes its last value from the newest sample alone, here 2 + 3 = 5 W for cpu, while
    // the consumption looks back through older samples. Ram has 2 W in the first two samples but
    // none at the end, so its last value is absent.
    EXPECT_EQ(derived.series[0].lastValue, 5);
    EXPECT_FALSE(derived.series[3].lastValue);
    EXPECT_EQ(derived.gapFlags, (std::vector<bool>{false, false, true, false}));
    ASSERT_EQ(derived.timestamps.size(), 4u);
    EXPECT_EQ(derived.timestamps[2], test::chartDate(3600));
    EXPECT_DOUBLE_EQ(derived.axis.t0, referenceDateSeconds(test::chartDate(0)));
    EXPECT_DOUBLE_EQ(derived.axis.span, 3660);
    // The third sample is flagged, yet the axis lists no gap because idle time is shown.
    EXPECT_TRUE(derived.axis.gaps.empty());

    // Idle time hidden: the gap keeps one typical interval of axis.
    const auto collapsed = derive(
        {componentSample(0, kTwelveWatts), componentSample(60, kTwelveWatts),
         componentSample(3600, kTwelveWatts, -10, kDerivedNone, false, true), componentSample(3660, kTwelveWatts)},
        false);
    EXPECT_TRUE(collapsed.axis.collapseIdle);
    // The 3540 s gap becomes one 60 s stub: 3660 − 3540 + 60 = 180.
    EXPECT_DOUBLE_EQ(collapsed.axis.span, 180);
}

}  // namespace
}  // namespace pelmox
