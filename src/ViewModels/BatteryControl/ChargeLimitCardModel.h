#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/Color.h"
#include "ViewModels/BatteryControl/ChargeLimitFacts.h"
#include "ViewModels/BatteryControl/ChargeLimitStatusPill.h"

namespace pelmox {

// The dashboard's charge-limit card for one render: what limit the battery is held at and who
// holds it (the system's own limit, read back, or the helper), with the ways to change it. Pure.

// Everything the card reads: the facts it shares with the popover, and its own.
struct ChargeLimitCardFacts {
    ChargeLimitFacts base;
    ConflictReport conflicts;
    bool showConflicts = true;  // the settings' chargeLimitCardShowConflicts
    std::optional<WallTime> breadcrumbShownAt;
    std::optional<WallTime> advancedDismissedAt;
    WallTime now{};
    // A new limit was committed less than 4 s ago.
    bool applying = false;
    // The card's measured width, points.
    double contentWidth = 360;
};

struct ChargeLimitCardRules {
    // At this width or more the card shows its second buttons and the conflict chip.
    static constexpr double expandedWidth = 360;
    // "Applying…" shows this long after a commit.
    static constexpr Duration applyingWindow = ChargeHandshakeStamps::commitWindow;
    // A battery taking more than this is charging.
    static constexpr double chargingThreshold_W = 0.5;
    // "Not now" hides the set-up invitation this long.
    static constexpr std::chrono::seconds advancedPostponement{2'592'000};
    // Going to Battery settings from the card hides the hint where to look this long.
    static constexpr std::chrono::seconds breadcrumbPause{604'800};
};

// The pill's word for the charge gate, first rule that applies (availability, then power, then
// the gate, then the inferred limit).
std::string chargeLimitCardPillText(ChargeLimitAvailability availability, bool isOnExternalPower, ChargeGateState gate,
                                    std::optional<double> smoothedWattage, const InferredLimit& limit);
// "Applying…" with the spinner within the window after a commit, else the word in its colour.
ChargeLimitPill chargeLimitCardPill(const ChargeLimitCardFacts& facts);

// The set-up invitation: the shared rule, unless "Not now" was chosen less than 30 days ago.
bool chargeLimitCardShowsAdvancedCTA(const ChargeLimitCardFacts& facts);
// Another charge limiter is installed, or the system's own limit is on while the helper drives.
bool chargeLimitCardHasActionableConflict(const ChargeLimitCardFacts& facts);
// The hint where the limit lives in System Settings: unless the card opened them within 7 days.
bool chargeLimitCardBreadcrumbShows(const ChargeLimitCardFacts& facts);

// The notice that another tool (or the system's own limit) drives charging too.
struct ChargeLimitConflictChip {
    enum class Action { none, openApplication, openBatterySettings };

    std::string message;
    Action action = Action::none;
    std::string bundleID;         // openApplication
    std::string accessibleLabel;  // of the button, when there is one

    bool operator==(const ChargeLimitConflictChip&) const = default;
};

// By the first tool the report names; the system's own limit when it names none.
ChargeLimitConflictChip chargeLimitConflictChip(const ConflictReport& report);

enum class ChargeLimitCardMode {
    control,   // the helper is enabled: the battery-control strip
    readOnly,  // the system's own limit, with the ways to it
};

enum class ChargeLimitCardButton { none, openBatterySettings, openSoftwareUpdate };
enum class ChargeLimitCardCallToAction { none, reEnable, advancedControl };

struct ChargeLimitCardModel {
    ChargeLimitPill pill;
    ChargeLimitCardMode mode = ChargeLimitCardMode::readOnly;
    bool expanded = true;
    // Control.
    BatteryControlStripInputs strip;
    // Read-only.
    std::string valueText;
    double valueOpacity = 1;
    std::string sublineText;
    ChargeLimitCardButton firstButton = ChargeLimitCardButton::none;
    bool showsChargeToFull = false;
    bool showsRunShortcut = false;
    bool showsBreadcrumb = false;
    ChargeLimitCardCallToAction callToAction = ChargeLimitCardCallToAction::none;
    std::string reEnableMessage;
    // Either mode.
    std::optional<ChargeLimitConflictChip> conflictChip;
    bool showsOutdatedRow = false;
    StaleHelperPhase outdatedPhase = StaleHelperPhase::none;

    static ChargeLimitCardModel from(const ChargeLimitCardFacts& facts);

    bool operator==(const ChargeLimitCardModel&) const = default;
};

// The card's fixed texts and addresses.
namespace ChargeLimitCardText {

inline constexpr std::string_view breadcrumb = "Settings → Battery → ⓘ next to Charging";
inline constexpr std::string_view softwareUpdateURL = "x-apple.systempreferences:com.apple.preferences.softwareupdate";
inline constexpr std::string_view shortcutName = "Set Charge Limit";
inline constexpr std::string_view batterySettingsFailed =
    "Couldn't open Battery Settings — open System Settings manually and look for Battery.";
inline constexpr std::string_view chargeToFullFailed =
    "Couldn't reach Battery Settings — try Open Battery Settings instead.";
inline constexpr std::string_view softwareUpdateFailed =
    "Couldn't open Software Update — open System Settings → General → Software Update manually.";
inline constexpr std::string_view conflictAppMissing =
    "Conflicting app isn't installed in the usual location — find it in the file manager to open it.";
inline constexpr std::string_view conflictAppRefused =
    "Couldn't open the conflicting app — it may have been uninstalled. Restart Pelmox to re-check.";
inline constexpr std::string_view advancedTitle = "Unlock advanced battery control";
inline constexpr std::string_view advancedBody =
    "Sailing band, force-discharge, and smart top-off run through Pelmox's privileged helper. A quick guided setup "
    "turns it on.";
inline constexpr std::string_view adminPasswordNote = "macOS will ask for your admin password.";

// The user's "Set Charge Limit" shortcut run with `percent` as its input.
std::string shortcutURL(int percent);
// The toast when the Shortcuts link was refused.
std::string shortcutFailed();

}  // namespace ChargeLimitCardText

}  // namespace pelmox
