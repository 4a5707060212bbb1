// The charge-limit card for one render, as tables: the situations a person meets (an Intel Mac,
// an old system, the system's limit paused or charging, the helper enabled, a conflict, a narrow
// card), the pill's rule, the percentages it hands on and the dates that hide its hints.

#include <gtest/gtest.h>

#include <limits>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/ChargeLimitCardModel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Availability = ChargeLimitAvailability;
using Gate = ChargeGateState;
using Button = ChargeLimitCardButton;
using CTA = ChargeLimitCardCallToAction;
using Chip = ChargeLimitConflictChip;

// A fixed moment, 18,250 days after the clock's epoch, so that the tests about dates give the same
// result whenever they run.
const WallTime now = WallTime{} + std::chrono::hours(24 * 365 * 50);

// The mAh figures are chosen for the percentages derived from them: 3999 of 5000 is 79.98, which
// shows as 80, and 4500 of 5000 is exactly 90. The reported percentage is a separate field, so a
// test can tell the two sources apart.
PowerState reading(bool external, double watts, double percent = 80) {
    PowerState state;
    state.externalConnected = external;
    state.smoothedWattage = watts;
    state.batteryPercentage = percent;
    state.currentCapacity_mAh = 3999;
    state.maxCapacity_mAh = 4500;
    state.designCapacity_mAh = 5000;
    return state;
}

// On the adapter of a Mac with the system's limit, the helper never set up.
ChargeLimitCardFacts card(Gate gate, std::optional<int> limit, double watts = 0) {
    ChargeLimitCardFacts facts;
    facts.base.reading = reading(true, watts);
    facts.base.gate = gate;
    // A missing limit becomes the unknown state and not a number, because the card words the two
    // cases differently.
    facts.base.limit = limit ? InferredLimit::inferred(*limit) : InferredLimit::unknown();
    facts.base.status = HelperStatus::disabled();
    facts.base.batteryControlAvailable = true;
    facts.now = now;
    return facts;
}

// Each row describes a whole card, so a change to one rule shows up in the pieces it was not meant
// to touch. The facts start from the same base card and differ from it in a field or two, which
// makes the cause of a different outcome easy to find.
TEST(ChargeLimitCardModelTest, TheSituationsOfTheCard) {
    struct Row {
        const char* name;
        ChargeLimitCardFacts facts;
        std::string pill;
        Color pillColor;
        ChargeLimitCardMode mode;
        std::string value;
        std::string subline;
        Button firstButton;
        bool chargeToFull;
        bool runShortcut;
        bool breadcrumb;
        CTA callToAction;
        std::optional<std::string> chip;
    };
    // The gate stays paused and the limit stays 80 here and for the old system. Both would give a
    // limited pill, so these rows show that availability is decided first.
    auto intel = card(Gate::paused, 80);
    intel.base.availability = Availability::intelMac;
    auto oldSystem = card(Gate::paused, 80);
    oldSystem.base.availability = Availability::unsupportedOS;
    auto enabled = card(Gate::paused, 80);
    // Enabling the helper is what turns the card from read-only to control. The strip then takes
    // over, so the value, subline, buttons and call to action are expected to be empty.
    enabled.base.status = HelperStatus::enabled();
    // Copied from the enabled card, so the chip in its row can only come from the system's limit
    // being on.
    auto conflict = enabled;
    conflict.conflicts.nativeLimitActive = true;
    // The same system limit with the helper disabled. The chip must stay away, because then only
    // one tool drives the charging.
    auto conflictWithoutHelper = card(Gate::paused, 80);
    conflictWithoutHelper.conflicts.nativeLimitActive = true;
    auto narrow = card(Gate::paused, 80);
    // 359 and 360 are the two sides of the width rule. One point less removes the charge-to-full
    // button, the shortcut button and the chip, although the conflict itself is present in both
    // cards.
    narrow.contentWidth = 359;
    narrow.conflicts.aldenteInstalled = true;
    auto wide = narrow;
    wide.contentWidth = 360;
    // The earlier approval changes the call to action from setting up advanced control to enabling
    // it again. The rest of the card matches the one that was never set up.
    auto approvedOnce = card(Gate::paused, 80);
    approvedOnce.base.userHasApprovedHelperBefore = true;
    approvedOnce.base.status = HelperStatus::requiresApproval();
    // 80 - 5 gives the 75 in this sentence, which the rows with a paused gate at 80 share.
    const std::string held = "Apple is keeping you at 80% — charging will resume below 75%.";
    // The pill's text and colour are decided separately. At 14 W a charging gate reads Charging in
    // blue; at exactly 0.5 W the text falls back to the limit, while the colour still follows the
    // gate and stays blue. Charging to full is offered when the gate is paused, not while it is
    // already charging.
    const Row rows[] = {
        {"Intel chip", intel, "Intel", SystemColors::secondary(), ChargeLimitCardMode::readOnly, "—",
         "Apple's native Charge Limit is Apple Silicon only.", Button::none, false, false, false, CTA::none, {}},
        {"macOS too old", oldSystem, "Update macOS", SystemColors::secondary(), ChargeLimitCardMode::readOnly, "—",
         "Update to macOS 26.4 (or later) to use Apple's native Charge Limit.", Button::openSoftwareUpdate, false,
         false, false, CTA::none, {}},
        {"the system holds 80", card(Gate::paused, 80), "Limited at 80%", ThemeColors::beige(),
         ChargeLimitCardMode::readOnly, "80%", held, Button::openBatterySettings, true, true, true,
         CTA::advancedControl, {}},
        {"the system charges towards 80", card(Gate::charging, 80, 14), "Charging", ThemeColors::blue(),
         ChargeLimitCardMode::readOnly, "80%", "Charging — will pause at 80%.", Button::openBatterySettings, false,
         true, true, CTA::advancedControl, {}},
        {"a charging gate at 0.5 W reads as held, in blue", card(Gate::charging, 80, 0.5), "Limited at 80%",
         ThemeColors::blue(), ChargeLimitCardMode::readOnly, "80%", "Charging — will pause at 80%.",
         Button::openBatterySettings, false, true, true, CTA::advancedControl, {}},
        {"helper approved once, not enabled now", approvedOnce, "Limited at 80%", ThemeColors::beige(),
         ChargeLimitCardMode::readOnly, "80%", held, Button::openBatterySettings, true, true, true, CTA::reEnable, {}},
        {"helper enabled", enabled, "Limited at 80%", ThemeColors::beige(), ChargeLimitCardMode::control, "", "",
         Button::none, false, false, false, CTA::none, {}},
        {"the system's limit on while the helper drives", conflict, "Limited at 80%", ThemeColors::beige(),
         ChargeLimitCardMode::control, "", "", Button::none, false, false, false, CTA::none,
         "macOS Charge Limit is also on — let one tool drive"},
        {"the system's limit without the helper is no conflict", conflictWithoutHelper, "Limited at 80%",
         ThemeColors::beige(), ChargeLimitCardMode::readOnly, "80%", held, Button::openBatterySettings, true, true,
         true, CTA::advancedControl, {}},
        {"359 points: no second buttons, no chip", narrow, "Limited at 80%", ThemeColors::beige(),
         ChargeLimitCardMode::readOnly, "80%", held, Button::openBatterySettings, false, false, true,
         CTA::advancedControl, {}},
        {"360 points: both, and the chip", wide, "Limited at 80%", ThemeColors::beige(),
         ChargeLimitCardMode::readOnly, "80%", held, Button::openBatterySettings, true, true, true,
         CTA::advancedControl, "AlDente is also installed — let one tool drive"},
    };
    for (const Row& row : rows) {
        // Names the row in each failure below, since many rows expect the same texts and colours.
        SCOPED_TRACE(row.name);
        const auto model = ChargeLimitCardModel::from(row.facts);
        EXPECT_EQ(model.pill.text, row.pill);
        EXPECT_EQ(model.pill.color, row.pillColor);
        // The handshake belongs to a commit being applied, and no row sets that flag.
        EXPECT_FALSE(model.pill.handshake);
        EXPECT_EQ(model.mode, row.mode);
        EXPECT_EQ(model.valueText, row.value);
        EXPECT_EQ(model.sublineText, row.subline);
        EXPECT_EQ(model.firstButton, row.firstButton);
        EXPECT_EQ(model.showsChargeToFull, row.chargeToFull);
        EXPECT_EQ(model.showsRunShortcut, row.runShortcut);
        EXPECT_EQ(model.showsBreadcrumb, row.breadcrumb);
        EXPECT_EQ(model.callToAction, row.callToAction);
        // Reduces the chip to its message so that no chip compares equal to an empty expectation.
        // The chip's action and button text have their own table further down.
        EXPECT_EQ(model.conflictChip ? std::optional(model.conflictChip->message) : std::nullopt, row.chip);
        EXPECT_FALSE(model.showsOutdatedRow);
    }
}

// The helper must be enabled here, because the strip belongs to the control mode. The percentages
// come from different sources: the reported charge, the mAh ratios and the reported health, where
// 91.6 rounds to 92.
TEST(ChargeLimitCardModelTest, TheControlModeHandsTheStripThePercentagesOfTheReading) {
    auto facts = card(Gate::paused, 80, 3.5);
    facts.base.status = HelperStatus::enabled();
    facts.base.reading->batteryHealth = 91.6;
    const auto strip = ChargeLimitCardModel::from(facts).strip;
    EXPECT_EQ(strip.currentCapacity, 80);
    EXPECT_EQ(strip.macOSPercent, 80);
    EXPECT_EQ(strip.pelmoxPercent, 80) << "3999 of 5000 mAh";
    EXPECT_EQ(strip.rawHealthPercent, 90) << "4500 of 5000 mAh";
    EXPECT_EQ(strip.appleHealthPercent, 92);
    EXPECT_EQ(strip.currentDrawW, 3.5);
    EXPECT_EQ(strip.chargePaused, true);
    EXPECT_FALSE(strip.isCompact) << "the card's strip is the regular one";

    // With both figures present, the system's 88 wins over the 92 from the reading.
    facts.base.systemMaxCapacityPercent = 88;
    EXPECT_EQ(ChargeLimitCardModel::from(facts).strip.appleHealthPercent, 88) << "the system's own figure first";
    // A design capacity of zero cannot be divided by, so both ratios become empty and do not show
    // as 0%.
    facts.base.reading->designCapacity_mAh = 0;
    EXPECT_EQ(ChargeLimitCardModel::from(facts).strip.pelmoxPercent, std::nullopt);
    EXPECT_EQ(ChargeLimitCardModel::from(facts).strip.rawHealthPercent, std::nullopt);

    facts.base.reading.reset();
    // Cleared together with the reading, because the system's figure alone would still supply a
    // health percentage.
    facts.base.systemMaxCapacityPercent.reset();
    const auto empty = ChargeLimitCardModel::from(facts).strip;
    EXPECT_EQ(empty.macOSPercent, std::nullopt);
    EXPECT_EQ(empty.appleHealthPercent, std::nullopt);
    EXPECT_EQ(empty.externalConnected, std::nullopt);
}

// The order is availability, then the adapter, then an unknown or unsupported gate, then real
// charging, and last the limit. Moving a rule up or down changes the text of a reading that
// satisfies two of them.
TEST(ChargeLimitCardModelTest, ThePillsRuleTakesTheFirstRowThatApplies) {
    struct Row {
        Availability availability;
        bool external;
        Gate gate;
        std::optional<double> watts;
        std::optional<int> limit;
        const char* text;
    };
    // The early rows carry values that would match a later rule. The Intel row, for example, has a
    // charging gate at 20 W and would read Charging if availability were not checked first. Just
    // over the threshold, 0.51 W counts as charging; missing watts do not, so that row names the
    // limit. A limit of 100 reads Full instead of Limited at 100%.
    const Row rows[] = {
        {Availability::intelMac, true, Gate::charging, 20, 80, "Intel"},
        {Availability::noBattery, true, Gate::paused, 0, 80, "No Battery"},
        {Availability::unsupportedOS, false, Gate::paused, 0, 80, "Update macOS"},
        {Availability::native, false, Gate::charging, 20, 80, "On Battery"},
        {Availability::native, true, Gate::unknown, 20, 80, "—"},
        {Availability::native, true, Gate::unsupported, 20, 80, "Unsupported"},
        {Availability::native, true, Gate::charging, 0.51, 80, "Charging"},
        {Availability::native, true, Gate::charging, std::nullopt, 80, "Limited at 80%"},
        {Availability::native, true, Gate::paused, 0, std::nullopt, "On Hold"},
        {Availability::native, true, Gate::paused, 0, 100, "Full"},
        {Availability::native, true, Gate::paused, 0, 20, "Limited at 20%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto limit = row.limit ? InferredLimit::inferred(*row.limit) : InferredLimit::unknown();
        EXPECT_EQ(chargeLimitCardPillText(row.availability, row.external, row.gate, row.watts, limit), row.text);
    }
    // The colour follows a similar order without watts or a limit. In the last check the missing
    // battery wins over the missing adapter, which alone would have given orange.
    EXPECT_EQ(chargeLimitGateColor(Availability::native, false, Gate::paused), ThemeColors::orange());
    EXPECT_EQ(chargeLimitGateColor(Availability::native, true, Gate::unknown), SystemColors::secondary());
    EXPECT_EQ(chargeLimitGateColor(Availability::noBattery, false, Gate::charging), SystemColors::secondary());
}

// While the helper is enabled the pill names what it holds: its own limit over the inferred one,
// a heat pause, or a limit the controller did not take; without the helper, the inferred limit.
TEST(ChargeLimitCardModelTest, ThePillNamesTheLimitTheHelperHolds) {
    struct Row {
        const char* name;
        HelperStatus status;
        std::optional<std::int64_t> helperLimit;
        bool unverified;
        bool heatPause;
        const char* text;
        Color color;
    };
    // The inferred limit is 85 in all rows, so 85 in a text comes from the system's side and 70
    // from the helper's. The 90 and the 54 never appear: a limit that was not taken and a heat
    // pause each replace the number with words and bring their own colour.
    const Row rows[] = {
        {"the helper's 70 over the inferred 85", HelperStatus::enabled(), 70, false, false, "Limited at 70%",
         ThemeColors::beige()},
        {"the helper holds none", HelperStatus::enabled(), std::nullopt, false, false, "Limited at 85%",
         ThemeColors::beige()},
        {"the helper is off", HelperStatus::disabled(), 70, false, false, "Limited at 85%", ThemeColors::beige()},
        {"a limit the controller did not take", HelperStatus::enabled(), 90, true, false, "Not Applied",
         ThemeColors::red()},
        {"a heat pause", HelperStatus::enabled(), 54, false, true, "Paused for Heat", ThemeColors::yellow()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChargeLimitCardFacts facts = card(Gate::paused, 85);
        facts.base.status = row.status;
        facts.base.helperLimitPercent = row.helperLimit;
        facts.base.helperWriteUnverified = row.unverified;
        facts.base.heatPauseActive = row.heatPause;
        const ChargeLimitPill pill = chargeLimitCardPill(facts);
        EXPECT_EQ(pill.text, row.text);
        EXPECT_EQ(pill.color, row.color);
        // The popover builds its pill from the same base facts by another route. Comparing the
        // texts keeps the two places from telling different stories; the colour is checked only
        // for the card.
        EXPECT_EQ(ChargeLimitPill::from(facts.base, {}, MonotonicTime{}).text, row.text) << "the popover's pill";
    }
}

// A missing reading counts as not connected. The paused gate and the limit of 80 remain, yet the
// pill turns to On Battery in orange, and the subline still names the limit.
TEST(ChargeLimitCardModelTest, WithoutAReadingTheCardAsksForTheAdapter) {
    auto facts = card(Gate::paused, 80);
    facts.base.reading.reset();
    const auto model = ChargeLimitCardModel::from(facts);
    EXPECT_EQ(model.pill.text, "On Battery");
    EXPECT_EQ(model.pill.color, ThemeColors::orange());
    EXPECT_EQ(model.sublineText, "Limit set to 80% — connect AC to charge.");

    // Here the reading is back and on the adapter, and only the limit is missing. The value
    // becomes a faded dash and the subline points to Settings, where a limit can be set.
    auto unknown = card(Gate::paused, std::nullopt);
    const auto onHold = ChargeLimitCardModel::from(unknown);
    EXPECT_EQ(onHold.pill.text, "On Hold");
    EXPECT_EQ(onHold.valueText, "—");
    EXPECT_DOUBLE_EQ(onHold.valueOpacity, 0.4);
    EXPECT_EQ(onHold.sublineText, "Open Settings to set a charge limit.");
}

// The applying flag replaces what the gate and limit would give. Without it these facts read
// Limited at 80% in beige.
TEST(ChargeLimitCardModelTest, ApplyingShowsOnlyWhileTheCommitIsFresh) {
    auto facts = card(Gate::paused, 80);
    facts.applying = true;
    const auto pill = ChargeLimitCardModel::from(facts).pill;
    EXPECT_TRUE(pill.handshake);
    EXPECT_EQ(pill.text, "Applying…");
    EXPECT_EQ(pill.color, ThemeColors::blue());
}

// The two hints treat their last second differently. The invitation is back at exactly 30 days,
// while the breadcrumb is still hidden at exactly 7 days and returns one second later. Changing
// either comparison breaks one of these checks.
TEST(ChargeLimitCardModelTest, DatesHideTheInvitationForThirtyDaysAndTheBreadcrumbForSeven) {
    auto facts = card(Gate::paused, 80);
    // 30 days of 86,400 seconds each.
    const auto month = std::chrono::seconds(2'592'000);
    // 7 days of 86,400 seconds each.
    const auto week = std::chrono::seconds(604'800);
    facts.advancedDismissedAt = now - month;
    EXPECT_TRUE(chargeLimitCardShowsAdvancedCTA(facts)) << "exactly 30 days ago";
    facts.advancedDismissedAt = now - month + 1s;
    EXPECT_FALSE(chargeLimitCardShowsAdvancedCTA(facts));

    facts.breadcrumbShownAt = now - week;
    EXPECT_FALSE(chargeLimitCardBreadcrumbShows(facts)) << "exactly 7 days ago";
    facts.breadcrumbShownAt = now - week - 1s;
    EXPECT_TRUE(chargeLimitCardBreadcrumbShows(facts));

    // With the dismissal gone, only the missing battery control can hide the invitation.
    facts.advancedDismissedAt.reset();
    facts.base.batteryControlAvailable = false;
    EXPECT_FALSE(chargeLimitCardShowsAdvancedCTA(facts)) << "a Mac that cannot run the helper";
}

// When two tools are installed the chip names one of them: AlDente comes before BatFi, and BatFi
// before batt. The two combined rows hold that order in place.
TEST(ChargeLimitCardModelTest, TheChipNamesTheFirstToolAndWhatItsButtonOpens) {
    struct Row {
        ConflictReport report;
        Chip chip;
    };
    // A chip holds its message, the action, the application to open and the button's description.
    // The batt row has no action and therefore leaves the last two empty; the system's limit opens
    // settings, so it has a description but no application.
    const Row rows[] = {
        {{.aldenteInstalled = true, .batfiInstalled = true},
         {"AlDente is also installed — let one tool drive", Chip::Action::openApplication,
          "com.apphousekitchen.aldente-charge-limiter", "Open conflicting charge-limit app"}},
        {{.batfiInstalled = true, .battInstalled = true},
         {"BatFi is also installed — let one tool drive", Chip::Action::openApplication, "software.micropixels.BatFi",
          "Open conflicting charge-limit app"}},
        {{.battInstalled = true}, {"batt is also installed — let one tool drive", Chip::Action::none, "", ""}},
        {{.nativeLimitActive = true},
         {"macOS Charge Limit is also on — let one tool drive", Chip::Action::openBatterySettings, "",
          "Open Battery Settings to adjust the macOS Charge Limit"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chip.message);
        // Compares the whole chip, so a right message with a wrong target still fails.
        EXPECT_EQ(chargeLimitConflictChip(row.report), row.chip);
    }
}

// Either a stale phase or the outdated flag is enough for the row. The first half checks the phase
// on a read-only card, the second the flag on a card in control mode.
TEST(ChargeLimitCardModelTest, TheOutdatedRowShowsInEitherModeAndTheSettingHidesTheChip) {
    auto facts = card(Gate::paused, 80);
    facts.base.stalePhase = StaleHelperPhase::resetting;
    EXPECT_TRUE(ChargeLimitCardModel::from(facts).showsOutdatedRow);
    EXPECT_EQ(ChargeLimitCardModel::from(facts).outdatedPhase, StaleHelperPhase::resetting);
    facts.base.status = HelperStatus::enabled();
    // The phase goes back to none so that the flag alone has to bring up the row.
    facts.base.stalePhase = StaleHelperPhase::none;
    facts.base.helperOutdated = true;
    EXPECT_TRUE(ChargeLimitCardModel::from(facts).showsOutdatedRow);

    facts.conflicts.battInstalled = true;
    EXPECT_TRUE(ChargeLimitCardModel::from(facts).conflictChip);
    // The conflict is still reported; only the setting changes, so the chip disappears by choice
    // and not for lack of a conflict.
    facts.showConflicts = false;
    EXPECT_FALSE(ChargeLimitCardModel::from(facts).conflictChip);
}

// The Shortcut's name sits in the address with its spaces written as %20, and the limit follows as
// plain digits. The failure text quotes the same name, so renaming the Shortcut means changing
// both.
TEST(ChargeLimitCardModelTest, TheShortcutAddressAndItsFailure) {
    EXPECT_EQ(ChargeLimitCardText::shortcutURL(80), "shortcuts://run-shortcut?name=Set%20Charge%20Limit&input=80");
    EXPECT_EQ(ChargeLimitCardText::shortcutURL(100), "shortcuts://run-shortcut?name=Set%20Charge%20Limit&input=100");
    EXPECT_EQ(ChargeLimitCardText::shortcutFailed(),
              "Couldn't run the Shortcut — open the Shortcuts app and confirm \"Set Charge Limit\" is installed.");
}

}  // namespace
}  // namespace pelmox
