/*
 * Checks the energy side of the forecast engine: turning samples in watts into watt-hours,
 * projecting a period's total from the part already observed, and wording the outcome with a
 * percentage against the prior period. Tables of cases run in loops that name the failing row
 * through SCOPED_TRACE. Dates are built from one fixed origin and `now` is passed in, so the clock
 * plays no part. The pace test covers the whole path, from samples to headline, detail and delta.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "Services/Insights/ForecastEngine.h"

namespace pelmox {
namespace {

using namespace std::chrono;
namespace FE = ForecastEngine;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const WallTime kOrigin = WallTime(sys_days{year{2024} / 1 / 1});

// Readouts carry no dates; the fixture only groups the energy cases.
class ForecastEnergyTest : public ::testing::Test {};

// The unit is chosen from the raw value before rounding: 999.6 is below 1000, so it stays in Wh
// and rounds to "1000 Wh", while 1000 itself becomes "1.00 kWh".
TEST_F(ForecastEnergyTest, FormatWhTable) {
    struct Case {
        double wh;
        const char* text;
    } cases[] = {
        {0, "0 Wh"},        {12.4, "12 Wh"},      {999.4, "999 Wh"},         {999.6, "1000 Wh"},
        {1000, "1.00 kWh"}, {1234.5, "1.23 kWh"}, {12'345.678, "12.35 kWh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wh);
        EXPECT_EQ(FE::formatWh(c.wh), c.text);
    }
}

// Halves round away from zero, so 2.5 gives 3 where half-to-even would give 2, and -0.5 gives -1.
// Results are capped at 100,000 either way, and a value that is not finite reads as no change.
TEST_F(ForecastEnergyTest, BadgeTable) {
    // The expected sign is U+2212, the typographic minus; an ASCII hyphen would fail the
    // comparison.
    const std::string minus = "\u2212";
    struct Case {
        double value;
        std::int64_t pct;
        std::string sign;
        std::int64_t magnitude;
        bool increase;
    } cases[] = {
        {0.4, 0, "", 0, false},
        {-0.4, 0, "", 0, false},
        {0.5, 1, "+", 1, true},
        {-0.5, -1, minus, 1, false},
        {2.5, 3, "+", 3, true},
        {12.5, 13, "+", 13, true},
        {-40, -40, minus, 40, false},
        {1e9, 100'000, "+", 100'000, true},
        {-1e9, -100'000, minus, 100'000, false},
        {kNaN, 0, "", 0, false},
        {kInf, 0, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FE::badgeDeltaPct(c.value), c.pct);
        EXPECT_EQ(FE::deltaBadge(c.value), (FE::DeltaBadge{c.sign, c.magnitude, c.increase}));
    }
}

// The change is measured against the prior value: (110 - 100) / 100 is 10 %. A prior of 1e-6 is
// positive yet refused as a base, and 1e308 over 1e-5 overflows a double, so it gives no value
// either.
TEST_F(ForecastEnergyTest, DeltaPercent) {
    struct Case {
        double current;
        double prior;
        std::optional<double> expected;
    } cases[] = {
        {110, 100, 10},
        {50, 100, -50},
        {0, 100, -100},
        {1, 0, std::nullopt},
        {1, 1e-6, std::nullopt},
        {1, -5, std::nullopt},
        {kNaN, 100, std::nullopt},
        {kInf, 100, std::nullopt},
        {1, kNaN, std::nullopt},
        {1e308, 1e-5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " vs " << c.prior);
        const auto delta = FE::deltaPct(c.current, c.prior);
        ASSERT_EQ(delta.has_value(), c.expected.has_value());
        if (delta) {
            EXPECT_NEAR(*delta, *c.expected, 1e-9);
        }
    }
}

// Constant watts, one sample a minute from `first` to `last` inclusive.
std::vector<ForecastPoint> wattsSeries(WallTime first, WallTime last, double watts) {
    std::vector<ForecastPoint> points;
    for (WallTime t = first; t <= last; t += minutes(1)) points.push_back({t, watts});
    return points;
}

// The observed energy is scaled by period length over elapsed time, counted here from the first
// sample: 10 Wh in the half hour since 10:00 gives 10 × 24 / 0.5 = 480 Wh. The elapsed time
// required grows with the period: 30 minutes will do for a day, but 3 hours are too few for a
// week.
TEST_F(ForecastEnergyTest, ProjectedPeriodTotal) {
    const WallTime day = kOrigin;
    const WallTime dayEnd = day + hours(24);
    const WallTime weekEnd = day + days(7);
    const auto halfHour = wattsSeries(day + hours(10), day + hours(10) + minutes(30), 60);
    auto withNegative = halfHour;
    // One bad sample voids the projection, even in rows that supply the observed energy
    // themselves.
    withNegative[7].value = -1;
    auto withNaN = halfHour;
    withNaN[7].value = kNaN;
    struct Case {
        const char* name;
        std::vector<ForecastPoint> samples;
        WallTime end;
        std::optional<double> observed;
        WallTime now;
        std::optional<double> expected;
    } cases[] = {
        // 30 Wh in half an hour of a day: 24 h × 30 Wh ÷ 0.5 h.
        {"integrated", halfHour, dayEnd, std::nullopt, day + hours(10) + minutes(30), 1440},
        {"observed given", halfHour, dayEnd, 10.0, day + hours(10) + minutes(30), 480},
        {"20 minutes", halfHour, dayEnd, 10.0, day + hours(10) + minutes(20), std::nullopt},
        {"week after 3 h", halfHour, weekEnd, 10.0, day + hours(13), std::nullopt},
        {"week after 3.5 h", halfHour, weekEnd, 35.0, day + hours(13) + minutes(30), 1680},
        {"negative sample", withNegative, dayEnd, 10.0, day + hours(12), std::nullopt},
        {"NaN sample", withNaN, dayEnd, 10.0, day + hours(12), std::nullopt},
        {"one sample", {halfHour[0]}, dayEnd, 10.0, day + hours(12), std::nullopt},
        {"negative observed", halfHour, dayEnd, -1.0, day + hours(12), std::nullopt},
        {"empty period", halfHour, day, 10.0, day + hours(12), std::nullopt},
        {"now before samples", halfHour, dayEnd, 10.0, day + hours(9), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto total = FE::projectedPeriodTotal(c.samples, day, c.end, c.observed, c.now);
        ASSERT_EQ(total.has_value(), c.expected.has_value());
        if (total) {
            EXPECT_NEAR(*total, *c.expected, 1e-6);
        }
    }
    // Samples from before the period count from the period start.
    const auto early = wattsSeries(day - hours(2), day + hours(1), 10);
    // Counting from the first sample, two hours early, would give 5 × 24 / 3 = 40; the expected
    // 120 comes from the single hour inside the period.
    EXPECT_NEAR(*FE::projectedPeriodTotal(early, day, dayEnd, 5.0, day + hours(1)), 120, 1e-9);
}

// With 1440 Wh projected against 1000, the delta is 44 %. A prior of zero still appears in the
// detail text but has no delta, since it cannot serve as a base.
TEST_F(ForecastEnergyTest, PaceReadout) {
    const WallTime day = kOrigin;
    const WallTime now = day + hours(10) + minutes(30);
    const auto samples = wattsSeries(day + hours(10), now, 60);  // projects 1440 Wh
    struct Case {
        std::optional<double> prior;
        FE::Result expected;
    } cases[] = {
        {std::nullopt, ForecastReadout{"1.44 kWh projected", std::nullopt, std::nullopt}},
        {1000.0, ForecastReadout{"1.44 kWh projected", "vs 1.00 kWh prior", 44.0}},
        {0.0, ForecastReadout{"1.44 kWh projected", "vs 0 Wh prior", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prior.value_or(-1));
        const auto result =
            FE::paceProjection(samples, day, day + hours(24), c.prior, std::nullopt, now);
        ASSERT_TRUE(std::holds_alternative<ForecastReadout>(result));
        const auto& readout = std::get<ForecastReadout>(result);
        const auto& expected = std::get<ForecastReadout>(c.expected);
        EXPECT_EQ(readout.headline, expected.headline);
        EXPECT_EQ(readout.detail, expected.detail);
        ASSERT_EQ(readout.deltaPct.has_value(), expected.deltaPct.has_value());
        if (readout.deltaPct) {
            EXPECT_NEAR(*readout.deltaPct, *expected.deltaPct, 1e-9);
        }
    }
    // Two samples are too few even though the observed energy is given and half an hour has
    // passed.
    const std::vector<ForecastPoint> two(samples.begin(), samples.begin() + 2);
    EXPECT_FALSE(std::holds_alternative<ForecastReadout>(
        FE::paceProjection(two, day, day + hours(24), 100.0, 1.0, now)));
    EXPECT_FALSE(std::holds_alternative<ForecastReadout>(FE::paceProjection(
        samples, day, day + hours(24), 100.0, std::nullopt, day + hours(10) + minutes(20))));
}

TEST_F(ForecastEnergyTest, EnergyOfASeriesSkipsGaps) {
    const std::vector<ForecastPoint> points{
        {kOrigin, 10}, {kOrigin + seconds(60), 20}, {kOrigin + seconds(400), 20}};
    // The first minute averages 15 W, which is 900 J or 0.25 Wh. The next 340 s are treated as a
    // gap; counted, they would add about 1.89 Wh.
    EXPECT_DOUBLE_EQ(FE::energyWh(points), 0.25);
    EXPECT_EQ(FE::energyWh({}), 0);
}

}  // namespace
}  // namespace pelmox
