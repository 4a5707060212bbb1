/*
 * Checks what the battery health card derives from an optional reading, an optional battery epoch
 * and an optional system health figure, and how a battery replacement is confirmed. The model is a
 * plain value filled in by the test, and its texts and percentages are computed from those fields
 * on request. The first two tests run tables of inputs with absent values among them. The last one
 * drives the confirmation through scripted alert answers and counts how often the write callback
 * runs.
 */
#include <gtest/gtest.h>

#include "Models/History/UnixTime.h"
#include "Support/ScriptedAlerts.h"
#include "ViewModels/Dashboard/BatteryHealthCardModel.h"

namespace pelmox {
namespace {

// Health and the two capacities are independent inputs, so the reported and the raw percentage can
// disagree: 4250 of 5000 mAh is 85% raw while the reading may claim 90.
PowerState healthReading(double health, std::int64_t maxCapacity, std::int64_t design, std::int64_t cycles = 300) {
    PowerState state;
    state.batteryInstalled = true;
    state.batteryHealth = health;
    state.maxCapacity_mAh = maxCapacity;
    state.designCapacity_mAh = design;
    state.cycleCount = cycles;
    return state;
}

BatteryEpoch epochOf(BatteryEpochSource source, std::optional<std::int64_t> baseline) {
    BatteryEpoch epoch;
    // The optional result is dereferenced without a check, which needs a number of seconds that
    // converts to a valid time.
    epoch.firstSeen = *dateFromUnixSeconds(1736078400);
    epoch.source = source;
    epoch.baselineCycleCount = baseline;
    return epoch;
}

// Ignores the time it is given, so the expected titles do not depend on the time zone or locale of
// the machine. It also means that these tests do not verify which date reaches the formatter.
std::string fixedDate(WallTime) { return "1/5/25"; }

TEST(BatteryHealthCardModelTest, HealthBreakdownOfSystemAndRawFigures) {
    struct Case {
        const char* name;
        std::optional<PowerState> state;
        std::optional<std::int64_t> system;
        std::optional<std::int64_t> apple;
        std::optional<std::int64_t> raw;
        std::optional<std::string> line;
        std::optional<double> trendHealth;
    };
    // The system figure wins over the reading, 87 against 90. The breakdown appears at a gap of
    // two points (87 and 85) but not at one (87 and 86). Raw health is the capacity ratio rounded,
    // so 1 / 8 = 12.5% gives 13, and it is absent when either capacity is zero. A reported health
    // of 0 yields no percentage to show, yet the trend still receives that 0.
    const Case cases[] = {
        {"system 87, raw 85", healthReading(90, 4250, 5000), 87, 87, 85, "87% Apple · 85% raw", 87},
        {"system 87, raw 86", healthReading(90, 4300, 5000), 87, 87, 86, std::nullopt, 87},
        {"equal", healthReading(86, 4300, 5000), 86, 86, 86, std::nullopt, 86},
        {"reading's health rounds half up", healthReading(86.5, 4000, 5000), std::nullopt, 87, 80,
         "87% Apple · 80% raw", 87},
        {"raw rounds half away from zero", healthReading(13, 1, 8), std::nullopt, 13, 13, std::nullopt, 13},
        {"no design capacity", healthReading(90, 4425, 0), std::nullopt, 90, std::nullopt, std::nullopt, 90},
        {"zero health falls back to the reading", healthReading(0, 0, 5000), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, 0},
        {"no reading", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no reading, system figure", std::nullopt, 92, 92, std::nullopt, std::nullopt, 92},
    };
    for (const auto& c : cases) {
        BatteryHealthCardModel model{c.state, std::nullopt, c.system};
        EXPECT_EQ(model.appleHealthPercent(), c.apple) << c.name;
        EXPECT_EQ(model.rawHealthPercent(), c.raw) << c.name;
        EXPECT_EQ(model.breakdownText(), c.line) << c.name;
        EXPECT_EQ(model.trendCurrentHealth(), c.trendHealth) << c.name;
    }
}

TEST(BatteryHealthCardModelTest, IdentityRow) {
    struct Case {
        const char* name;
        std::optional<BatteryEpoch> epoch;
        std::optional<std::int64_t> cycles;
        const char* title;
        std::optional<std::string> subtitle;
    };
    using enum BatteryEpochSource;
    // Replacement epochs count cycles past their baseline: 313 - 312 is 1 and takes the singular.
    // A count below the baseline, 300 - 312, is held at 0, and a missing baseline also gives 0.
    // The subtitle needs an epoch and a reading together, so it is absent when one of them is.
    const Case cases[] = {
        {"no epoch", std::nullopt, 313, "Battery tracking", std::nullopt},
        {"initial, 1 cycle", epochOf(initial, 0), 1, "Tracking since 1/5/25", "1 cycles"},
        {"manual, one past", epochOf(manual, 312), 313, "New battery since 1/5/25", "1 cycle on this battery"},
        {"manual, at baseline", epochOf(manual, 312), 312, "New battery since 1/5/25", "0 cycles on this battery"},
        {"manual, below baseline", epochOf(manual, 312), 300, "New battery since 1/5/25", "0 cycles on this battery"},
        {"auto, no baseline", epochOf(automatic, std::nullopt), 40, "New battery detected 1/5/25",
         "0 cycles on this battery"},
        {"auto, 5 past", epochOf(automatic, 35), 40, "New battery detected 1/5/25", "5 cycles on this battery"},
        {"epoch without reading", epochOf(manual, 1), std::nullopt, "New battery since 1/5/25", std::nullopt},
    };
    for (const auto& c : cases) {
        BatteryHealthCardModel model;
        model.epoch = c.epoch;
        // Without a cycle count the model keeps no reading, which differs from a reading with zero
        // cycles.
        if (c.cycles) model.state = healthReading(90, 4500, 5000, *c.cycles);
        EXPECT_EQ(model.identityTitle(fixedDate), c.title) << c.name;
        EXPECT_EQ(model.identitySubtitle(), c.subtitle) << c.name;
    }
    BatteryHealthCardModel noBattery{healthReading(0, 0, 0), std::nullopt, std::nullopt};
    // The row is hidden when a reading says that no battery is installed. A model without a
    // reading cannot say so and keeps the row, as the last line checks.
    noBattery.state->batteryInstalled = false;
    EXPECT_FALSE(noBattery.showsIdentityRow());
    EXPECT_TRUE(BatteryHealthCardModel{}.showsIdentityRow());
}

TEST(BatteryHealthCardModelTest, ConfirmationWritesTheEpochOnlyOnConfirm) {
    test::ScriptedAlerts alerts;
    int writes = 0;
    // Answers are queued before the call because the alert is answered inside it, and the write
    // count is checked straight afterwards. Answer 1 is the index of "Cancel" in the button list.
    alerts.answerNext(1);
    BatteryHealthCardModel::confirmReplacement(alerts, [&] { ++writes; });
    EXPECT_EQ(writes, 0);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Mark a new battery?");
    EXPECT_EQ(alerts.shown[0].informativeText,
              "Health and cycle trends will re-baseline from today. Your existing history stays in the database.");
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Got new battery", "Cancel"}));
    // The cancel index must match the position of "Cancel" in the buttons, or dismissing the alert
    // would count as confirming.
    EXPECT_EQ(alerts.shown[0].cancelButton, 1u);

    alerts.answerNext(0);
    BatteryHealthCardModel::confirmReplacement(alerts, [&] { ++writes; });
    EXPECT_EQ(writes, 1);
    // Nobody to answer (no display): the cancel button.
    BatteryHealthCardModel::confirmReplacement(alerts, [&] { ++writes; });
    EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace pelmox
