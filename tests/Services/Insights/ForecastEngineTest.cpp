/*
 * Checks the trend side of the forecast engine: when a battery empties or fills, when health falls
 * to a target, and when cycles reach a limit. Helpers build synthetic histories whose crossing can
 * be worked out by hand, and the tests compare the engine's dates, values and texts with it.
 * Log-based forecasts return one of several outcomes, so tests assert that a series came back
 * before reading its points, and tell too few entries apart from entries without a usable trend.
 * `now` is passed in and the time zone is pinned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "Services/Insights/ForecastEngine.h"
#include "Support/ScopedTimeZone.h"

namespace pelmox {
namespace {

using namespace std::chrono;
namespace FE = ForecastEngine;

constexpr double kEngineNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEngineInf = std::numeric_limits<double>::infinity();
const WallTime kEngineOrigin = WallTime(sys_days{year{2024} / 1 / 1});  // a Monday, 00:00 UTC

WallTime plusSeconds(WallTime t, double s) {
    return t + duration_cast<WallTime::duration>(duration<double>(s));
}
WallTime plusDays(WallTime t, double d) {
    return plusSeconds(t, d * 86'400);
}

double secondsFrom(WallTime a, WallTime b) {
    return duration<double>(b - a).count();
}

// Readouts carry dates; pin the zone so their texts are known.
class ForecastEngineTest : public ::testing::Test {
  protected:
    test::ScopedTimeZone zone_{"UTC"};
};

// value(t) = start + slope × seconds, one point a minute.
std::vector<ForecastPoint> linearHistory(WallTime first, int count, double start,
                                         double slopePerSecond) {
    std::vector<ForecastPoint> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({plusSeconds(first, 60.0 * i), start + slopePerSecond * 60.0 * i});
    }
    return points;
}

// --- Battery level ---

TEST_F(ForecastEngineTest, BatteryLevelNeedsThreePoints) {
    const WallTime now = kEngineOrigin;
    // Both estimates are supplied here, so the empty forecast can only come from the point count.
    const auto two = linearHistory(now - minutes(1), 2, 50, -0.01);
    EXPECT_EQ(FE::batteryLevelDual(two, false, 120, 90, now), BatteryLevelForecast{});
    const auto three = linearHistory(now - minutes(2), 3, 50, -0.01);
    const auto forecast = FE::batteryLevelDual(three, false, 120, 90, now);
    EXPECT_TRUE(forecast.pelmox);
    EXPECT_TRUE(forecast.system);
}

// Each estimate yields its own series, so a missing one does not suppress the other; zero and
// negative minutes count as missing. 125 minutes reads "2h 5m", 59 has no hour part, and 60 keeps
// its "0m".
TEST_F(ForecastEngineTest, DischargeSeriesFromEachEstimate) {
    const WallTime now = kEngineOrigin + hours(9);
    const auto soc = linearHistory(now - minutes(4), 5, 64, -0.01);
    struct Case {
        std::optional<std::int64_t> pelmox;
        std::optional<std::int64_t> system;
        const char* pelmoxText;  // nullptr: absent
        const char* systemText;
    } cases[] = {
        {125, std::nullopt, "Empty in 2h 5m", nullptr},
        {0, 59, nullptr, "Empty in 59m"},
        {std::nullopt, 60, nullptr, "Empty in 1h 0m"},
        {-5, 1, nullptr, "Empty in 1m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pelmox.value_or(-1));
        const auto forecast = FE::batteryLevelDual(soc, false, c.pelmox, c.system, now);
        ASSERT_EQ(forecast.pelmox.has_value(), c.pelmoxText != nullptr);
        ASSERT_EQ(forecast.system.has_value(), c.systemText != nullptr);
        if (c.pelmoxText) {
            EXPECT_EQ(forecast.pelmox->readout, c.pelmoxText);
        }
        if (c.systemText) {
            EXPECT_EQ(forecast.system->readout, c.systemText);
        }
    }
    const auto forecast = FE::batteryLevelDual(soc, false, 125, std::nullopt, now);
    // The series is a straight segment from the last reading, 64 - 0.01 × 240 = 61.6 %, to empty
    // 125 × 60 = 7500 s later.
    const std::vector<ForecastPoint> expected{{now, soc.back().value}, {now + seconds(7500), 0}};
    EXPECT_EQ(forecast.pelmox->points, expected);
    EXPECT_TRUE(forecast.pelmox->bandUpper.empty());
    EXPECT_TRUE(forecast.pelmox->bandLower.empty());
}

TEST_F(ForecastEngineTest, ChargeSeriesEndsFullAtAClockTime) {
    const WallTime now = kEngineOrigin + hours(14) + minutes(50);
    const auto soc = linearHistory(now - minutes(2), 3, 70, 0.01);
    const auto forecast = FE::batteryLevelDual(soc, true, 30, std::nullopt, now);
    ASSERT_TRUE(forecast.pelmox);
    // Charging aims at 100 instead of 0, and the text names a clock time, 14:50 plus 30 minutes,
    // rather than the time left.
    EXPECT_EQ(forecast.pelmox->points.back(), (ForecastPoint{now + seconds(1800), 100}));
    EXPECT_EQ(forecast.pelmox->readout, "Full at 3:20 PM");
}

// --- End of charge or discharge from the history alone ---

TEST_F(ForecastEngineTest, DepletionFindsTheCrossingOfALinearHistory) {
    const WallTime first = kEngineOrigin;
    // 80 % falling 0.5 % a minute reaches 0 after 160 min; 50 % rising 1 % a minute reaches 100
    // after 50 min.
    const auto falling = linearHistory(first, 20, 80, -0.5 / 60);
    const auto rising = linearHistory(first, 20, 50, 1.0 / 60);
    const WallTime now = falling.back().date;

    const auto empty = FE::depletion(falling, false, std::nullopt, now);
    ASSERT_TRUE(empty);
    // Measured from `first`, since the fitted line is anchored to the history and not to `now`.
    EXPECT_NEAR(secondsFrom(first, empty->date), 9600, 1e-3);
    EXPECT_EQ(empty->target, 0);
    EXPECT_DOUBLE_EQ(empty->currentPct, falling.back().value);

    const auto full = FE::depletion(rising, true, std::nullopt, now);
    ASSERT_TRUE(full);
    EXPECT_NEAR(secondsFrom(first, full->date), 3000, 1e-3);
    EXPECT_EQ(full->target, 100);

    // The fit would put the end 141 minutes after `now` (160 - 19), so 45 shows which source was
    // used.
    const auto known = FE::depletion(falling, false, 45, now);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->date, now + minutes(45)) << "a known estimate wins over the fit";
}

// A crossing counts only if it lies ahead of both `now` and the last point, and within thirty
// years. Falling 0.5 % a minute from 80 % empties after 160 minutes, which is past once `now` is
// at three hours; at 1e-8 % a second the same drop takes about 250 years. Points sharing one
// instant give no time span to take a slope from.
TEST_F(ForecastEngineTest, DepletionWithoutAUsableTrend) {
    const WallTime first = kEngineOrigin;
    const WallTime now = first + minutes(19);
    struct Case {
        const char* name;
        std::vector<ForecastPoint> soc;
        bool charging;
        WallTime now;
    } cases[] = {
        {"no points", {}, false, now},
        {"one point", linearHistory(first, 1, 50, 0), false, now},
        {"same instant", {{first, 50}, {first, 40}, {first, 30}}, false, now},
        {"flat", linearHistory(first, 20, 50, 0), false, now},
        {"rising while discharging", linearHistory(first, 20, 50, 0.01), false, now},
        {"falling while charging", linearHistory(first, 20, 50, -0.01), true, now},
        {"already past the target", linearHistory(first, 20, 101, 0.01), true, now},
        // The line crosses 100 % ten minutes in, before the last point: a crossing already seen.
        {"crossing inside the history", linearHistory(first, 20, 95, 0.5 / 60), true,
         first + minutes(5)},
        {"crossing before now", linearHistory(first, 20, 80, -0.5 / 60), false, first + hours(3)},
        {"beyond thirty years", linearHistory(first, 20, 80, -1e-8), false, now},
        {"not finite",
         {{first, 50}, {first + minutes(1), kEngineNaN}, {first + minutes(2), 40}},
         false,
         now},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FE::depletion(c.soc, c.charging, std::nullopt, c.now));
        // A zero estimate must not be taken as "ends now"; it falls back to the fit, which finds
        // nothing here either.
        EXPECT_FALSE(FE::depletion(c.soc, c.charging, 0, c.now)) << "0 minutes is unknown";
    }
}

// --- Health and cycles ---

// One entry every 16 days from kOrigin, one cycle a day; health 100 - cycles / 16 plus `noise`.
std::vector<CapacityLogEntry> capacityLog(const std::vector<double>& noise) {
    std::vector<CapacityLogEntry> entries;
    for (std::size_t k = 0; k < noise.size(); ++k) {
        // Steps of 16 cycles make health drop by exactly one point per entry, 100, 99, 98 and so
        // on, before the noise is added.
        const auto cycles = static_cast<std::int64_t>(16 * k);
        CapacityLogEntry e;
        e.timestamp = plusDays(kEngineOrigin, 16.0 * k);
        e.cycleCount = cycles;
        e.healthPct = 100 - cycles / 16.0 + noise[k];
        entries.push_back(e);
    }
    return entries;
}

TEST_F(ForecastEngineTest, DegradationReachesTheTargetOnTheFittedLine) {
    const auto entries = capacityLog({0, 0, 0, 0, 0});
    const WallTime now = entries.back().timestamp;  // day 64, health 96
    const auto result = FE::degradationFit(entries, std::nullopt, 80, now);
    ASSERT_TRUE(std::holds_alternative<ForecastSeries>(result));
    const auto& series = std::get<ForecastSeries>(result);
    // 80 % health at 320 cycles, 320 days after 1 January 2024: 16 November.
    EXPECT_EQ(series.readout, "Reaches 80% health around Nov 2024");
    // Asserted before points 6 and 12 are indexed. Thirteen points make twelve equal steps in
    // time, so point 6 falls on day 192, halfway between day 64 and day 320.
    ASSERT_EQ(series.points.size(), 13u);
    EXPECT_EQ(series.points.front().date, now);
    EXPECT_NEAR(series.points.front().value, 96, 1e-9);
    EXPECT_NEAR(secondsFrom(plusDays(kEngineOrigin, 320), series.points.back().date), 0, 1e-3);
    EXPECT_NEAR(series.points.back().value, 80, 1e-9);
    EXPECT_NEAR(secondsFrom(now, series.points[6].date),
                secondsFrom(now, series.points[12].date) / 2, 1e-3);
    EXPECT_TRUE(series.bandUpper.empty()) << "collinear entries have no residual error";
    EXPECT_TRUE(series.bandLower.empty());
}

TEST_F(ForecastEngineTest, DegradationBandWidensFromOneToTwoResidualErrors) {
    // Noise orthogonal to the line leaves the fit unchanged: residual error sqrt(10 / 3).
    const auto entries = capacityLog({1, -2, 0, 2, -1});
    const auto result = FE::degradationFit(entries, std::nullopt, 80, entries.back().timestamp);
    ASSERT_TRUE(std::holds_alternative<ForecastSeries>(result));
    const auto& series = std::get<ForecastSeries>(result);
    // The squared residuals add up to 1 + 4 + 0 + 4 + 1 = 10, divided by five entries less the two
    // fitted parameters.
    const double se = std::sqrt(10.0 / 3.0);
    ASSERT_EQ(series.bandUpper.size(), 13u);
    ASSERT_EQ(series.bandLower.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        // One residual error at `now`, one and a half at point 6, two at the target date: about
        // 1.83, 2.74 and 3.65 health points.
        const double width = se * (1 + i / 12.0);
        EXPECT_EQ(series.bandUpper[i].date, series.points[i].date);
        EXPECT_NEAR(series.bandUpper[i].value - series.points[i].value, width, 1e-9);
        EXPECT_NEAR(series.points[i].value - series.bandLower[i].value, width, 1e-9);
    }
}

TEST_F(ForecastEngineTest, DegradationUsesTheCurrentEpochInTimeOrder) {
    auto entries = capacityLog({0, 0, 0, 0, 0});
    const WallTime now = entries.back().timestamp;
    const auto clean = FE::degradationFit(entries, std::nullopt, 80, now);

    // An older battery's entries before the epoch would flatten the line.
    CapacityLogEntry old;
    old.timestamp = kEngineOrigin - days(100);
    old.cycleCount = 700;
    old.healthPct = 70;
    auto withOld = entries;
    withOld.insert(withOld.begin(), {old, old});
    // The entry stamped exactly at the epoch must be kept: dropping it would leave four, too few
    // for a fit.
    EXPECT_EQ(FE::degradationFit(withOld, kEngineOrigin, 80, now), clean);

    std::reverse(entries.begin(), entries.end());
    // After the reversal this leaves the order 4, 1, 2, 3, 0, neither ascending nor descending, so
    // reading the list backwards would not repair it.
    std::swap(entries[1], entries[3]);
    EXPECT_EQ(FE::degradationFit(entries, std::nullopt, 80, now), clean) << "sorted first";

    // An epoch one day after the first entry drops only that entry, and five are the least a fit
    // accepts.
    EXPECT_EQ(FE::degradationFit(entries, plusDays(kEngineOrigin, 1), 80, now),
              FE::Result(FE::InsufficientData{}))
        << "four entries remain";
}

TEST_F(ForecastEngineTest, DegradationWithoutATrend) {
    const auto good = capacityLog({0, 0, 0, 0, 0});
    const WallTime now = good.back().timestamp;
    auto rising = good;
    for (auto& e : rising) e.healthPct = 90 + e.cycleCount / 100.0;
    auto sameCycles = good;
    // Health still falls with time here, but a single cycle count leaves no spread to fit it
    // against.
    for (auto& e : sameCycles) e.cycleCount = 300;
    auto cyclesFalling = good;
    for (std::size_t k = 0; k < cyclesFalling.size(); ++k) {
        // Health still falls by one point for each added cycle, so this row is refused because
        // cycles run backwards in time: 80 % would lie in the past.
        cyclesFalling[k].cycleCount = 100 - static_cast<std::int64_t>(k);
        cyclesFalling[k].healthPct = 90 + static_cast<double>(k);  // health falls with cycles
    }
    auto slow = good;
    // Losing 20 points at this rate takes two million cycles, which is thousands of years at one a
    // day.
    for (auto& e : slow) e.healthPct = 100 - e.cycleCount / 1e5;

    struct Case {
        const char* name;
        std::vector<CapacityLogEntry> entries;
        double target;
    } cases[] = {
        {"health does not fall", rising, 80},         {"cycles do not change", sameCycles, 80},
        {"cycles fall with time", cyclesFalling, 80}, {"target already passed", good, 97},
        {"more than thirty years ahead", slow, 80},   {"target not finite", good, kEngineNaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FE::degradationFit(c.entries, std::nullopt, c.target, now),
                  FE::Result(FE::NoTrend{}));
    }
    EXPECT_EQ(FE::degradationFit(capacityLog({0, 0, 0, 0}), std::nullopt, 80, now),
              FE::Result(FE::InsufficientData{}));
}

// At one cycle a day from the origin, the limit is also the day on which it is reached, so `days`
// repeats it. Without a limit the projection runs to 1000. The 20,000-cycle row lies about 55
// years out.
TEST_F(ForecastEngineTest, CycleProjection) {
    const auto entries = capacityLog({0, 0, 0, 0, 0});
    const WallTime now = entries.back().timestamp;  // 64 cycles
    struct Case {
        std::optional<std::int64_t> limit;
        const char* readout;  // nullptr: no trend
        double days;
    } cases[] = {
        {std::nullopt, "Reaches 1000 cycles around Sep 2026", 1000},
        {500, "Reaches 500 cycles around May 2025", 500},
        {65, "Reaches 65 cycles around Mar 2024", 65},
        {64, nullptr, 0},      // already reached
        {20'000, nullptr, 0},  // beyond thirty years
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.value_or(-1));
        const auto result = FE::cycleProjection(entries, std::nullopt, c.limit, now);
        if (!c.readout) {
            EXPECT_EQ(result, FE::Result(FE::NoTrend{}));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ForecastSeries>(result));
        const auto& series = std::get<ForecastSeries>(result);
        EXPECT_EQ(series.readout, c.readout);
        ASSERT_EQ(series.points.size(), 13u);
        EXPECT_NEAR(series.points.front().value, 64, 1e-6);
        EXPECT_NEAR(series.points.back().value, static_cast<double>(c.limit.value_or(1000)), 1e-6);
        EXPECT_NEAR(secondsFrom(plusDays(kEngineOrigin, c.days), series.points.back().date), 0, 1e-2);
    }
    // The newest entry is already past the limit although the fitted line is not.
    auto jumped = entries;
    // The jump lifts the fitted value at `now` only to 85.6, so a limit of 90 lies above the line
    // yet below the real count of 100, and must be refused. A limit of 101 is above both and
    // projects.
    jumped.back().cycleCount = 100;
    EXPECT_EQ(FE::cycleProjection(jumped, std::nullopt, 90, now), FE::Result(FE::NoTrend{}));
    EXPECT_TRUE(std::holds_alternative<ForecastSeries>(
        FE::cycleProjection(jumped, std::nullopt, 101, now)));
    // "Newest" is by time, not by position in the list.
    auto shuffled = jumped;
    // This moves the entry with 100 cycles to the front and leaves one with 0 cycles last, so a
    // check of the last position would miss that the limit is passed.
    std::swap(shuffled.front(), shuffled.back());
    EXPECT_EQ(FE::cycleProjection(shuffled, std::nullopt, 90, now), FE::Result(FE::NoTrend{}));

    auto flat = entries;
    for (auto& e : flat) e.cycleCount = 10;
    EXPECT_EQ(FE::cycleProjection(flat, std::nullopt, 1000, now), FE::Result(FE::NoTrend{}));
    // Day 20 cuts off the entries of days 0 and 16, leaving three.
    EXPECT_EQ(FE::cycleProjection(entries, plusDays(kEngineOrigin, 20), 1000, now),
              FE::Result(FE::InsufficientData{}));
}

}  // namespace
}  // namespace pelmox
