/*
 * Checks PowerMonitor::calculateTimeRemaining, which turns a battery snapshot, a phase, a smoothed
 * wattage and recent samples into signed minutes: negative until empty, positive until full. The
 * calls share no state, so each table row stands alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Power/PowerMonitor.h"

namespace pelmox {
namespace {

// Sets just the fields these estimates vary; the rest of the snapshot keeps its defaults.
PowerSnapshot battery(std::int64_t voltage_mV, std::int64_t current_mAh, std::int64_t max_mAh) {
    PowerSnapshot s;
    s.batteryInstalled = true;
    s.voltage_mV = voltage_mV;
    s.currentCapacity_mAh = current_mAh;
    s.maxCapacity_mAh = max_mAh;
    return s;
}

TEST(TimeRemainingTest, EstimatesFromEnergyLeftAndRecentWattage) {
    struct Case {
        const char* name;
        PowerSnapshot snap;
        PowerPhase phase;
        double smoothed;
        std::vector<double> recent;
        std::optional<std::int64_t> expected;
    };
    // 12 V times 5,000 mAh is 60 Wh. At 10 W that lasts 6 hours, hence -360. With the 0.1 sample
    // dropped, -8, -9 and -10 average -9 and give -400.
    const auto drain = battery(12000, 5000, 6000);
    // 12.5 V times the missing 4,000 mAh is 50 Wh, so 30 W fills it in 100 minutes.
    const auto charge = battery(12500, 2000, 6000);
    // Two samples give no estimate, but three or more with fewer than three kept fall back to the
    // smoothed value: 60 Wh at 7.5 W is 480 minutes. Minutes are cut, not rounded: 0.61 W gives
    // 5901.6 and reads -5901.
    const Case cases[] = {
        {"draining at 10 W", drain, PowerPhase::draining, -10, {-9, -10, -11}, -360},
        {"charging at 30 W", charge, PowerPhase::charging, 30, {29, 30, 31}, 100},
        {"a sample of the other sign is dropped",
         drain,
         PowerPhase::draining,
         -9,
         {-8, -9, 0.1, -10},
         -400},
        {"only two samples", drain, PowerPhase::draining, -10, {-10, -10}, std::nullopt},
        {"fewer than three kept: smoothed",
         drain,
         PowerPhase::draining,
         -7.5,
         {-8, 0.2, 0.1},
         -480},
        {"draining phase, positive smoothed: to full",
         drain,
         PowerPhase::draining,
         1,
         {-8, 0.2, 0.1},
         720},
        {"average exactly -0.5",
         drain,
         PowerPhase::draining,
         -0.5,
         {-0.5, -0.5, -0.5},
         std::nullopt},
        {"average exactly +0.5", charge, PowerPhase::charging, 0.5, {0.5, 0.5, 0.5}, std::nullopt},
        {"6101 minutes is too long",
         drain,
         PowerPhase::draining,
         -0.59,
         {-0.59, -0.59, -0.59},
         std::nullopt},
        {"5901 minutes", drain, PowerPhase::draining, -0.61, {-0.61, -0.61, -0.61}, -5901},
        {"full pack while charging",
         battery(12500, 6000, 6000),
         PowerPhase::charging,
         30,
         {30, 30, 30},
         std::nullopt},
        {"no voltage",
         battery(0, 5000, 6000),
         PowerPhase::draining,
         -10,
         {-10, -10, -10},
         std::nullopt},
        {"supplementing drains", drain, PowerPhase::supplementing, 2, {-10, -10, -10}, -360},
        {"trickle charge", charge, PowerPhase::trickleCharge, 30, {30, 30, 30}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PowerMonitor::calculateTimeRemaining(c.snap, c.phase, c.smoothed, c.recent),
                  c.expected);
    }
}

TEST(TimeRemainingTest, NoEstimateInHoldingPhasesOrWithoutABattery) {
    const auto drain = battery(12000, 5000, 6000);
    // The same watts give -360 in a draining phase, so the phase alone suppresses the estimate
    // here.
    for (auto phase : {PowerPhase::full, PowerPhase::onHold, PowerPhase::chargeLimitHold,
                       PowerPhase::thermalHold, PowerPhase::bootSurge, PowerPhase::noBattery}) {
        SCOPED_TRACE(caseName(phase));
        EXPECT_EQ(PowerMonitor::calculateTimeRemaining(drain, phase, -10, {-10, -10, -10}),
                  std::nullopt);
    }
    auto removed = drain;
    removed.batteryInstalled = false;
    EXPECT_EQ(
        PowerMonitor::calculateTimeRemaining(removed, PowerPhase::draining, -10, {-10, -10, -10}),
        std::nullopt);
}

TEST(TimeRemainingTest, NonFiniteWattsGiveNoEstimate) {
    const auto drain = battery(12000, 5000, 6000);
    const double nan = std::nan("");
    // NaN compares false with every number, so a minimum-wattage comparison cannot be relied on to
    // catch it.
    EXPECT_EQ(PowerMonitor::calculateTimeRemaining(drain, PowerPhase::charging, nan, {0, 0, 0}),
              std::nullopt);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinite watts pass a minimum, and dividing the energy by them would give 0 minutes; no
    // estimate is expected instead.
    EXPECT_EQ(
        PowerMonitor::calculateTimeRemaining(drain, PowerPhase::draining, -inf, {-inf, -inf, -inf}),
        std::nullopt);
    EXPECT_EQ(
        PowerMonitor::calculateTimeRemaining(drain, PowerPhase::charging, inf, {inf, inf, inf}),
        std::nullopt);
}

}  // namespace
}  // namespace pelmox
