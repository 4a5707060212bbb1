/*
 * Holds the wording, symbols and sizes that differ between calendar and geofence rules. The
 * structs are filled by position, so the values must keep the order of the members in the header.
 * Each function tests for calendar and treats any other kind as geofence.
 */
#include "ViewModels/TopOffRules/TopOffRuleTexts.h"

#include "ViewModels/TopOffRules/TopOffRuleList.h"

namespace pelmox {

RuleEditorAddButton RuleEditorAddButton::of(TopOffRule::Kind kind) {
    if (kind == TopOffRule::Kind::calendar) {
        // The 3 is written out in the cap text, so a change of calendarCap must be made here too.
        return {"Add Calendar Rule", "calendar.badge.plus",
                "Trigger top-up before a calendar event whose title matches.", "Maximum of 3 calendar rules in v1.",
                "Add calendar rule"};
    }
    return {"Add Geofence Rule", "location.circle", "Trigger top-up when you arrive at a saved location.",
            "Maximum of 1 geofence rule in v1.", "Add geofence rule"};
}

RulePopoverStyle RulePopoverStyle::of(TopOffRule::Kind kind) {
    if (kind == TopOffRule::Kind::calendar) {
        // The numbers are the list width, the sheet width and the sheet height, in that order. The
        // cap text here takes its number from calendarCap.
        return {kind,
                "calendar",
                "Calendar Rules",
                380,
                400,
                360,
                "No calendar rules yet.",
                "Add a rule and Pelmox will top up the battery before any event whose title contains the text you "
                "choose. Useful for flights, demos, or trips.",
                "Top up the battery before a calendar event whose title matches.",
                "Maximum of " + std::to_string(TopOffRuleEditing::calendarCap) + " calendar rules.",
                "calendar"};
    }
    // The cap text says "one" in words and has to agree with geofenceCap.
    return {kind,
            "location.circle",
            "Geofence Rules",
            400,
            440,
            540,
            "No geofence rules yet.",
            "Add a rule and Pelmox will top up the battery when your Mac enters the location you choose. Requires the "
            "Location: Always permission.",
            "Top up the battery when your Mac enters a saved location.",
            "Only one geofence rule is supported in v1.",
            "location.fill"};
}

// For geofences this differs from the popover's row symbol, which is "location.fill".
const char* ruleRowSymbol(TopOffRule::Kind kind) { return kind == TopOffRule::Kind::calendar ? "calendar" : "location"; }

}  // namespace pelmox
