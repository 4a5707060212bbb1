/*
 * Turns the card's facts into a complete model for one render, without changing the facts.
 * ChargeLimitCardModel::from picks the mode by whether the helper is enabled, then fills the pill,
 * buttons, call to action and conflict chip through the functions above it. Time enters only as
 * facts.now, so the postponement and the breadcrumb pause compare stored timestamps with that one
 * moment.
 */
#include "ViewModels/BatteryControl/ChargeLimitCardModel.h"

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"

namespace pelmox {

// Availability is settled first, then power, then the gate, so an Intel Mac running on battery
// still reads "Intel".
std::string chargeLimitCardPillText(ChargeLimitAvailability availability, bool isOnExternalPower, ChargeGateState gate,
                                    std::optional<double> smoothedWattage, const InferredLimit& limit) {
    switch (availability) {
        case ChargeLimitAvailability::intelMac:
            return "Intel";
        case ChargeLimitAvailability::noBattery:
            return "No Battery";
        case ChargeLimitAvailability::unsupportedOS:
            return "Update macOS";
        case ChargeLimitAvailability::native:
            break;
    }
    if (!isOnExternalPower) return "On Battery";
    if (gate == ChargeGateState::unknown) return "—";
    if (gate == ChargeGateState::unsupported) return "Unsupported";
    // An open gate is not enough: the smoothed wattage must exceed the threshold, and a missing
    // one counts as 0.
    if (gate == ChargeGateState::charging && smoothedWattage.value_or(0) > ChargeLimitCardRules::chargingThreshold_W) {
        return "Charging";
    }
    // Paused, or open while the battery takes next to nothing: the charge is held.
    const auto percent = limit.percent();
    // A limit of 80 reads "Limited at 80%", 100 reads "Full" and an unknown one "On Hold". The
    // battery's own charge plays no part.
    if (!percent) return "On Hold";
    if (*percent >= 100) return "Full";
    return "Limited at " + std::to_string(*percent) + "%";
}

ChargeLimitPill chargeLimitCardPill(const ChargeLimitCardFacts& facts) {
    // The first source that applies wins: a commit being applied, then the helper's pill, then the
    // text drawn from the gate and the held limit.
    if (facts.applying) return {true, "Applying…", ThemeColors::blue()};
    const ChargeLimitFacts& base = facts.base;
    if (const auto helper = chargeLimitHelperPill(base)) return {false, helper->text, helper->color};
    const bool external = base.onExternalPower();
    std::optional<double> watts;
    if (base.reading) watts = base.reading->smoothedWattage;
    const ChargeLimitAvailability availability = base.pillAvailability();
    return {false, chargeLimitCardPillText(availability, external, base.gate, watts, base.heldLimit()),
            chargeLimitGateColor(availability, external, base.gate)};
}

bool chargeLimitCardShowsAdvancedCTA(const ChargeLimitCardFacts& facts) {
    if (!chargeLimitShowSetUpCTA(facts.base)) return false;
    // A postponement that has lasted exactly advancedPostponement is over here, while the
    // breadcrumb below waits for more than its pause.
    return !facts.advancedDismissedAt ||
           facts.now - *facts.advancedDismissedAt >= ChargeLimitCardRules::advancedPostponement;
}

bool chargeLimitCardHasActionableConflict(const ChargeLimitCardFacts& facts) {
    if (facts.conflicts.anyDetected()) return true;
    // Without the helper the system's own limit is what the card reports, not a rival.
    return facts.conflicts.nativeLimitActive && facts.base.status.isEnabled();
}

bool chargeLimitCardBreadcrumbShows(const ChargeLimitCardFacts& facts) {
    return !facts.breadcrumbShownAt || facts.now - *facts.breadcrumbShownAt > ChargeLimitCardRules::breadcrumbPause;
}

ChargeLimitConflictChip chargeLimitConflictChip(const ConflictReport& report) {
    constexpr const char* openAppLabel = "Open conflicting charge-limit app";
    // The first tool flagged in the report, in the order of conflictingTools, is the only one
    // named. With none flagged the macOS chip is returned without looking at nativeLimitActive, so
    // from() checks for an actionable conflict before calling.
    for (const ConflictingTool& tool : conflictingTools) {
        if (!(report.*tool.field)) continue;
        ChargeLimitConflictChip chip;
        chip.message = std::string(tool.name) + " is also installed — let one tool drive";
        // A tool found by a file of its own has no application to open.
        if (!tool.isFile()) {
            chip.action = ChargeLimitConflictChip::Action::openApplication;
            chip.bundleID = std::string(tool.identifier);
            chip.accessibleLabel = openAppLabel;
        }
        return chip;
    }
    return {"macOS Charge Limit is also on — let one tool drive",
            ChargeLimitConflictChip::Action::openBatterySettings,
            {},
            "Open Battery Settings to adjust the macOS Charge Limit"};
}

ChargeLimitCardModel ChargeLimitCardModel::from(const ChargeLimitCardFacts& facts) {
    const ChargeLimitFacts& base = facts.base;
    ChargeLimitCardModel model;
    model.pill = chargeLimitCardPill(facts);
    model.expanded = facts.contentWidth >= ChargeLimitCardRules::expandedWidth;
    // Each branch fills only its own mode's fields; those of the other mode keep their defaults.
    if (base.status.isEnabled()) {
        model.mode = ChargeLimitCardMode::control;
        model.strip = batteryControlStripInputs(base, false);
    } else {
        model.mode = ChargeLimitCardMode::readOnly;
        model.valueText = chargeLimitValueText(base);
        model.valueOpacity = chargeLimitValueOpacity(base);
        model.sublineText = chargeLimitSublineText(base);
        const bool native = base.isNative();
        if (native) {
            model.firstButton = ChargeLimitCardButton::openBatterySettings;
        } else if (base.availability == ChargeLimitAvailability::unsupportedOS) {
            model.firstButton = ChargeLimitCardButton::openSoftwareUpdate;
        }
        model.showsChargeToFull = model.expanded && native && base.gate == ChargeGateState::paused;
        model.showsRunShortcut = model.expanded && native;
        model.showsBreadcrumb = native && chargeLimitCardBreadcrumbShows(facts);
        // At most one call to action is set; re-enabling the helper comes before advanced control.
        if (chargeLimitShowReEnableCTA(base)) {
            model.callToAction = ChargeLimitCardCallToAction::reEnable;
            model.reEnableMessage = chargeLimitReEnableMessage(base.status);
        } else if (chargeLimitCardShowsAdvancedCTA(facts)) {
            model.callToAction = ChargeLimitCardCallToAction::advancedControl;
        }
    }
    // Checked in both modes, but a narrow card, or the setting switched off, hides the chip
    // whatever was detected.
    if (model.expanded && facts.showConflicts && chargeLimitCardHasActionableConflict(facts)) {
        model.conflictChip = chargeLimitConflictChip(facts.conflicts);
    }
    model.showsOutdatedRow = base.showsOutdatedNotice();
    model.outdatedPhase = base.stalePhase;
    return model;
}

namespace ChargeLimitCardText {

std::string shortcutURL(int percent) {
    // The name's spaces are already encoded as %20 and the number needs no encoding: 80 ends the
    // URL in input=80.
    return "shortcuts://run-shortcut?name=Set%20Charge%20Limit&input=" + std::to_string(percent);
}

std::string shortcutFailed() {
    return "Couldn't run the Shortcut — open the Shortcuts app and confirm \"" + std::string(shortcutName) +
           "\" is installed.";
}

}  // namespace ChargeLimitCardText

}  // namespace pelmox
