// The strip's rules from its readings alone: the mode table, the limit a commit sends, the
// charge ceiling, the sailing band and which rows a layout shows.

#include <gtest/gtest.h>

#include "ViewModels/BatteryControl/BatteryControlStripModel.h"

namespace pelmox {
namespace {

namespace Rules = BatteryControlStripRules;
using Kind = BatteryControlMode::Kind;

// Fills the four inputs the mode rules are tested with and leaves the others at their defaults. An
// empty optional stands for a value that could not be read, which the rules must tell apart from
// false or zero. The draw is signed: positive watts flow into the battery, negative watts out of
// it.
BatteryControlStripInputs reading(std::optional<bool> external, std::optional<int> capacity,
                                  std::optional<double> draw, std::optional<int> pelmox = std::nullopt) {
    BatteryControlStripInputs inputs;
    inputs.externalConnected = external;
    inputs.currentCapacity = capacity;
    inputs.currentDrawW = draw;
    inputs.pelmoxPercent = pelmox;
    return inputs;
}

// The expected kinds depend on the order of the rules. At 85% with 4.6 W flowing out and a limit
// of 80, the reading is both above the limit and draining, and draining wins. At 91% with 12 W
// flowing in, the above-limit rule gives the text.
TEST(BatteryControlStripModelTest, TheFirstRuleThatAppliesGivesTheMode) {
    struct Case {
        BatteryControlStripInputs inputs;
        int limit;
        Kind kind;
        std::string detail;
    };
    // The watts lose their sign and round to whole numbers, so -7.4 reads 7W and -7.5 reads 8W,
    // while 0.2 W is left out of the text. An unknown external connection counts as running on
    // battery, and there the app's own 64 stands in for the missing capacity.
    const Case cases[] = {
        // On battery, with and without a percent and a draw.
        {reading(false, 64, -7.4), 80, Kind::onBattery, "64% · 7W draw"},
        {reading(std::nullopt, std::nullopt, -7.4, 64), 80, Kind::onBattery, "64% · 7W draw"},
        {reading(false, std::nullopt, -7.5), 80, Kind::onBattery, "8W draw"},
        {reading(false, 64, 0.2), 80, Kind::onBattery, "at 64%"},
        {reading(false, std::nullopt, std::nullopt), 80, Kind::onBattery, ""},
        // On external power without a capacity: the limit alone, even with the app's percent.
        {reading(true, std::nullopt, 3, 64), 80, Kind::holding, "limit 80%"},
        {reading(true, 100, 3), 80, Kind::full, ""},
        {reading(true, 85, -4.6), 80, Kind::supplementing, "battery 5W out · holding at 85%"},
        {reading(true, 70, -2), 80, Kind::supplementing, "trying to charge to 80% · battery 2W out · now 70%"},
        {reading(true, 91, 12), 80, Kind::charging, "above limit · now 91%"},
        {reading(true, 80, 0.2), 80, Kind::holding, "at 80%, limit 80%"},
        {reading(true, 80, std::nullopt), 80, Kind::holding, "at 80%, limit 80%"},
        {reading(true, 60, 14.2), 80, Kind::charging, "to 80% · now 60%"},
        // 0.5 W exactly is neither charging nor draining.
        {reading(true, 70, 0.5), 80, Kind::starting, "engaging charger · now 70%"},
        {reading(true, 70, -0.5), 80, Kind::starting, "engaging charger · now 70%"},
    };
    for (const Case& row : cases) {
        const BatteryControlMode mode = Rules::currentMode(row.inputs, row.limit);
        // The expected detail labels a failure here, because a bare kind would not tell which row
        // broke.
        EXPECT_EQ(mode.kind, row.kind) << row.detail;
        EXPECT_EQ(mode.detail, row.detail);
    }
}

// The slider value is rounded and kept within 20 to 100. Here 19.6 reaches 20 by rounding alone,
// while 3 is raised to 20 and 130 is cut to 100. The pair 64.49 and 64.5 pins the rounding point.
TEST(BatteryControlStripModelTest, ACommitSendsTheRoundedLimitWithinTwentyToAHundred) {
    const std::pair<double, int> cases[] = {{64.5, 65}, {64.49, 64}, {19.6, 20}, {3, 20}, {100.4, 100}, {130, 100}};
    for (const auto& [slider, sent] : cases) EXPECT_EQ(Rules::commitTarget(slider), sent) << slider;
    EXPECT_EQ(Rules::sliderLimit(79.5), 80);
}

TEST(BatteryControlStripModelTest, TheCeilingFollowsTheSliderOnceTheHelpersLimitIsKnown) {
    BatteryControlStripInputs inputs = reading(true, 70, 0);
    inputs.maxCapacityMah = 4382;
    EXPECT_EQ(Rules::chargeCeilingText(inputs, 80, true), "Charge ceiling · 3506 mAh");
    EXPECT_EQ(Rules::chargeCeilingText(inputs, 64, true), "Charge ceiling · 2804 mAh");
    EXPECT_FALSE(Rules::chargeCeilingText(inputs, 80, false));
    // A capacity of zero counts as unknown, just like the missing one below, so no ceiling of 0
    // mAh is shown.
    inputs.maxCapacityMah = 0;
    EXPECT_FALSE(Rules::chargeCeilingText(inputs, 80, true));
    inputs.maxCapacityMah.reset();
    EXPECT_FALSE(Rules::chargeCeilingText(inputs, 80, true));
}

// Charging resumes at the limit minus the band, 80 - 5 = 75, and the battery at 77% sits between
// the two. The cases after that each break one condition and expect no value.
TEST(BatteryControlStripModelTest, TheSailingBandShowsOnlyWhileChargingIsPausedBelowTheLimit) {
    BatteryControlStripInputs inputs = reading(true, 77, 0);
    inputs.chargePaused = true;
    HelperState helper;
    helper.sailingBand = 5;
    EXPECT_EQ(Rules::sailingBandResumePercent(inputs, helper, 80), 75);
    EXPECT_EQ(Rules::sailingBandText(75), "Within sailing band · recharges below 75%");
    EXPECT_EQ(Rules::sailingBandAccessibleText(75), "Within the sailing band. Charging resumes below 75 percent.");
    EXPECT_EQ(Rules::sailingBandResumePercent(inputs, std::nullopt, 80), 75) << "the band counts as 5";
    // 80 - 90 would be -10, so the result stops at 0. That is still a present value: the band
    // shows, unlike in the refusals below.
    helper.sailingBand = 90;
    EXPECT_EQ(Rules::sailingBandResumePercent(inputs, helper, 80), 0) << "never below zero";
    // Back to the band that gave 75, so that the refusals below come from the one field each of
    // them changes.
    helper.sailingBand = 5;

    BatteryControlStripInputs atLimit = inputs;
    atLimit.currentCapacity = 80;
    EXPECT_FALSE(Rules::sailingBandResumePercent(atLimit, helper, 80));
    BatteryControlStripInputs charging = inputs;
    charging.chargePaused = false;
    EXPECT_FALSE(Rules::sailingBandResumePercent(charging, helper, 80));
    BatteryControlStripInputs unplugged = inputs;
    // An unknown connection hides the band, since only a confirmed adapter counts as external
    // power.
    unplugged.externalConnected.reset();
    EXPECT_FALSE(Rules::sailingBandResumePercent(unplugged, helper, 80));
    HelperState discharging = helper;
    discharging.forceDischargeActive = true;
    EXPECT_FALSE(Rules::sailingBandResumePercent(inputs, discharging, 80));
}

// The arguments of from are the compact flag, the forced discharge and the error text.
TEST(BatteryControlStripModelTest, ACompactStripHasNoBannerAndNoErrorRow) {
    // Builds the expected layout from the two fields under test; the others keep their defaults.
    const auto layout = [](bool banner, std::optional<std::string> error) {
        BatteryControlStripLayout made;
        made.showsModeBanner = banner;
        made.errorRow = std::move(error);
        return made;
    };
    EXPECT_EQ(BatteryControlStripLayout::from(false, false, "failed"), layout(true, "failed"));
    // The error is passed in and still dropped, so a compact strip relies on its surroundings to
    // show a failure.
    EXPECT_EQ(BatteryControlStripLayout::from(true, false, "failed"), layout(false, std::nullopt));
    EXPECT_EQ(BatteryControlStripLayout::from(false, true, std::nullopt), layout(false, std::nullopt))
        << "a forced discharge removes the banner";
    EXPECT_EQ(Rules::limitAnnouncement(80), "Charge limit set to 80 percent");
}

}  // namespace
}  // namespace pelmox
