// The texts several battery-control views share: the strip's modes and the sentences for a
// paused system limit, a helper to re-enable and a helper being replaced.

#include <gtest/gtest.h>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/BatteryControlMode.h"
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"

namespace pelmox {
namespace {

// The three looks of a mode follow from its kind alone. The detail is the same arbitrary text for
// each row, so a label that leaned on it would fail here.
TEST(BatteryControlTextsTest, EachModeHasItsLabelSymbolAndTint) {
    using Kind = BatteryControlMode::Kind;
    struct Row {
        Kind kind;
        const char* label;
        const char* icon;
        Color tint;
    };
    // The tints form groups: orange where the battery gives power, teal where charging starts or
    // runs, and beige and green for the two resting states. A new kind needs a row here, as the
    // table does not find missing ones by itself.
    const Row rows[] = {
        {Kind::discharging, "Discharging", "arrow.down.circle.fill", ThemeColors::orange()},
        {Kind::onBattery, "On Battery", "battery.50", ThemeColors::orange()},
        {Kind::holding, "Holding", "pause.circle.fill", ThemeColors::beige()},
        {Kind::starting, "Starting", "bolt.horizontal.circle.fill", ThemeColors::teal()},
        {Kind::charging, "Charging", "bolt.fill", ThemeColors::teal()},
        {Kind::supplementing, "Supplementing", "bolt.badge.exclamationmark.fill", ThemeColors::orange()},
        {Kind::toppingUp, "Topping up", "bolt.badge.clock.fill", ThemeColors::teal()},
        {Kind::full, "Full", "checkmark.circle.fill", ThemeColors::green()},
    };
    for (const Row& row : rows) {
        const BatteryControlMode mode{row.kind, "whatever the strip says"};
        EXPECT_EQ(mode.label(), row.label);
        EXPECT_EQ(mode.icon(), row.icon);
        EXPECT_EQ(mode.tint(), row.tint) << row.label;
    }
}

// The resume point is the limit minus 5: 80 gives 75 and 100 gives 95. For 3 it would be -2, which
// is held at 0 so the sentence stays readable.
TEST(BatteryControlTextsTest, ThePausedSublineNeverGoesBelowZero) {
    EXPECT_EQ(chargeLimitPausedSubline(80), "Apple is keeping you at 80% — charging will resume below 75%.");
    EXPECT_EQ(chargeLimitPausedSubline(3), "Apple is keeping you at 3% — charging will resume below 0%.");
    EXPECT_EQ(chargeLimitPausedSubline(100), "Apple is keeping you at 100% — charging will resume below 95%.");
}

TEST(BatteryControlTextsTest, ReEnableAndOutdatedSentences) {
    // Disabled and enabled share this sentence, so only a pending approval and an error get
    // wording of their own.
    const std::string paused =
        "Advanced battery control is paused — likely an app update invalidated the prior approval.";
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::disabled()), paused);
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::enabled()), paused);
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::requiresApproval()),
              "Advanced battery control needs approval in Login Items.");
    // The error's text is appended character for character. An empty one leaves the sentence
    // ending after its dash and space, and markup passes through as plain characters.
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::error("")), "Advanced battery control isn't responding — ");
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::error("<b>x</b>")),
              "Advanced battery control isn't responding — <b>x</b>");

    // Restarting is tied to none first, so the literal checked on the next line covers both
    // phases.
    EXPECT_EQ(helperOutdatedMessage(StaleHelperPhase::none), helperOutdatedMessage(StaleHelperPhase::restarting));
    EXPECT_EQ(helperOutdatedMessage(StaleHelperPhase::none), "Updating Pelmox's helper to the new version…");
    EXPECT_EQ(helperOutdatedMessage(StaleHelperPhase::resetting),
              "Re-registering Pelmox's helper — approve it in Login Items if asked.");
    EXPECT_EQ(helperOutdatedMessage(StaleHelperPhase::failed),
              "Pelmox's helper is still from an older version. Use Reset Helper in Settings, or restart your Mac.");
}

}  // namespace
}  // namespace pelmox
