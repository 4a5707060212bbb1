// The battery automations of the MCP tools: smart top-off rules and heat protection. Settings
// only; the rule engines follow the published settings. Every write is all-or-nothing.

#include <cmath>
#include <set>

#include "Models/Settings/PelmoxSettings.h"
#include "Models/TextTrimming.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/UTF8.h"
#include "Services/MCP/BatteryControlCommandService.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

// Validates, stores and reports smart top-off rules and the heat-protection pair. Each setter
// first runs a checker that returns the text of a problem or no value, and a problem ends the call
// as an invalid-params error before the settings are touched. Accepted values are put into the
// shared settings with modify, then storedAutomation saves them and answers with the same JSON
// that automation builds for a plain read. That order matters: the answer is read back from the
// settings, so it must come after the change.
constexpr std::size_t maximumCalendarRules = 3;
constexpr std::size_t maximumGeofenceRules = 1;
constexpr std::int64_t minimumThresholdC = 32;
constexpr std::int64_t maximumThresholdC = 45;
constexpr std::int64_t minimumHysteresisC = 1;
constexpr std::int64_t maximumHysteresisC = 10;

// A rule's text is shown in the settings and matched against every calendar event; a longer
// one is refused rather than stored.
constexpr std::size_t maximumRuleTextCharacters = 200;

// Empty text counts as blank too. Only the check trims; the rule's own text is left as the caller
// sent it.
bool isBlank(std::string_view text) { return trimmedWhitespaceAndNewlines(text).empty(); }

// The limit counts UTF-8 characters, not bytes, so 200 accented letters pass although they take
// more than 200 bytes.
bool isTooLong(std::string_view text) { return utf8CharacterCount(text) > maximumRuleTextCharacters; }

// The index is the zero-based position in the submitted list: a problem in the first rule reads
// "Rule 0: ".
std::string rulePrefix(std::size_t index) { return "Rule " + std::to_string(index) + ": "; }

std::string tooLong(std::size_t index, std::string_view what) {
    return rulePrefix(index) + std::string(what) + " must be at most " + std::to_string(maximumRuleTextCharacters) +
           " characters.";
}

// Returns the first problem in the order latitude, longitude, radius, label, or no value when the
// geofence is acceptable. The index serves only to name the rule in the text.
std::optional<std::string> geofenceProblem(const TopOffRule::Geofence& rule, std::size_t index) {
    const auto prefix = rulePrefix(index);
    // The finiteness test is needed for NaN, for which every comparison with 90 is false and which
    // would otherwise pass. The poles themselves, exactly 90 and -90, are accepted.
    if (!std::isfinite(rule.latitude) || std::fabs(rule.latitude) > 90) {
        return prefix + "latitude " + formatDescription(rule.latitude) + " is outside [-90, 90].";
    }
    if (!std::isfinite(rule.longitude) || std::fabs(rule.longitude) > 180) {
        return prefix + "longitude " + formatDescription(rule.longitude) + " is outside [-180, 180].";
    }
    const auto range = TopOffRule::radiusRange;
    if (!std::isfinite(rule.radiusMeters) || !range.contains(rule.radiusMeters)) {
        return prefix + "geofence radius " + formatDescription(rule.radiusMeters) + " m is outside " +
               formatShortest(range.lowerBound) + "\u2013" + formatShortest(range.upperBound) + " m.";
    }
    if (isBlank(rule.label)) return prefix + "geofence label must contain non-whitespace characters.";
    if (isTooLong(rule.label)) return tooLong(index, "geofence label");
    return std::nullopt;
}

std::optional<std::string> calendarProblem(const TopOffRule::Calendar& rule, std::size_t index) {
    const auto prefix = rulePrefix(index);
    // Tested before the length and the lead time, so a rule with several problems reports the
    // missing title first.
    if (isBlank(rule.eventTitleSubstring)) {
        return prefix + "calendar event title must contain non-whitespace characters.";
    }
    if (isTooLong(rule.eventTitleSubstring)) return tooLong(index, "calendar event title");
    const auto range = TopOffRule::leadMinutesRange;
    if (!range.contains(rule.leadMinutes)) {
        return prefix + "calendar lead " + std::to_string(rule.leadMinutes) + " min is outside " +
               std::to_string(range.lowerBound) + "\u2013" + std::to_string(range.upperBound) + " min.";
    }
    return std::nullopt;
}

}  // namespace

// Ids are checked across the whole list, contents rule by rule, and the totals last. An empty list
// passes, which lets a caller clear all rules.
std::optional<std::string> BatteryControlCommandService::ruleListProblem(const std::vector<TopOffRule>& rules) {
    std::set<UUID> seen;
    std::size_t calendars = 0;
    std::size_t geofences = 0;
    for (std::size_t index = 0; index < rules.size(); ++index) {
        const TopOffRule& rule = rules[index];
        // The insert fails when the id was already seen, so the index reported is that of the
        // later rule: with equal ids at positions 0 and 2, the message names rule 2. This comes
        // before the rule's contents are looked at.
        if (!seen.insert(rule.id()).second) {
            return rulePrefix(index) + "duplicate rule id " + rule.id().uuidString() +
                   " \u2014 every rule needs a unique id.";
        }
        std::optional<std::string> problem;
        // The accessor gives null for the other kind. The else branch dereferences calendar()
        // unchecked, so it relies on a rule being either a geofence or a calendar; a third kind
        // would need a branch of its own here.
        if (const auto* geofence = rule.geofence()) {
            ++geofences;
            problem = geofenceProblem(*geofence, index);
        } else {
            ++calendars;
            problem = calendarProblem(*rule.calendar(), index);
        }
        if (problem) return problem;
    }
    // Reached only when every rule is valid by itself: four calendar rules with a blank title
    // among them report the title, not the count. The message spells out the 3, so it must change
    // together with maximumCalendarRules.
    if (calendars > maximumCalendarRules) return "At most 3 calendar rules are allowed.";
    if (geofences > maximumGeofenceRules) return "At most 1 geofence rule is allowed.";
    return std::nullopt;
}

std::optional<std::string> BatteryControlCommandService::heatProtectionProblem(std::int64_t thresholdC,
                                                                               std::int64_t hysteresisC) {
    // Both ends are allowed: 32 and 45 pass, 31 and 46 are refused. The text repeats the limits as
    // literals and has to follow the constants.
    if (thresholdC < minimumThresholdC || thresholdC > maximumThresholdC) {
        return "Heat-protection threshold must be 32\u201345 \u00B0C.";
    }
    if (hysteresisC < minimumHysteresisC || hysteresisC > maximumHysteresisC) {
        return "Heat-protection hysteresis must be 1\u201310 \u00B0C.";
    }
    return std::nullopt;
}

std::string BatteryControlCommandService::eventAuthString(EventAuthorizationStatus status) {
    switch (status) {
        case EventAuthorizationStatus::notDetermined: return "not_determined";
        case EventAuthorizationStatus::restricted: return "restricted";
        case EventAuthorizationStatus::denied: return "denied";
        case EventAuthorizationStatus::fullAccess: return "full_access";
        case EventAuthorizationStatus::writeOnly: return "write_only";
    }
    // Reached only by a value outside the listed enumerators. Leaving out a default case lets
    // compilers warn when a new enumerator is not handled.
    return "unknown";
}

std::string BatteryControlCommandService::locationAuthString(LocationAuthorizationStatus status) {
    switch (status) {
        case LocationAuthorizationStatus::notDetermined: return "not_determined";
        case LocationAuthorizationStatus::restricted: return "restricted";
        case LocationAuthorizationStatus::denied: return "denied";
        case LocationAuthorizationStatus::authorizedAlways: return "authorized_always";
        case LocationAuthorizationStatus::authorizedWhenInUse: return "authorized_when_in_use";
    }
    return "unknown";
}

// The "type" value tells the reader which of the other keys to expect; only "type" and "id" appear
// in both forms.
JSONValue BatteryControlCommandService::ruleJSON(const TopOffRule& rule) {
    if (const auto* calendar = rule.calendar()) {
        return JSONValue::object({
            {"type", "calendar"},
            {"id", calendar->id.uuidString()},
            {"event_title_substring", calendar->eventTitleSubstring},
            {"lead_minutes", calendar->leadMinutes},
        });
    }
    const auto& geofence = *rule.geofence();
    return JSONValue::object({
        {"type", "geofence"},
        {"id", geofence.id.uuidString()},
        {"latitude", geofence.latitude},
        {"longitude", geofence.longitude},
        {"radius_meters", geofence.radiusMeters},
        {"label", geofence.label},
    });
}

MCPToolOutcome BatteryControlCommandService::automation() {
    // The snapshot stays in a local because the reference below points into it. Rules, threshold
    // and hysteresis are thus all read from the same snapshot.
    const auto settingsHeld = env_.settings->settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    JSONValue::Array rules;
    rules.reserve(settings.smartTopOffRules.size());
    for (const TopOffRule& rule : settings.smartTopOffRules) rules.push_back(ruleJSON(rule));
    // Both only report the present permission; neither asks the person.
    return JSONValue::object({
        {"smart_top_off_rules", std::move(rules)},
        {"heat_protection_threshold_c", settings.heatProtectionThresholdC},
        {"heat_protection_hysteresis_c", settings.heatProtectionHysteresisC},
        {"calendar_authorization", eventAuthString(env_.calendar->authorizationStatus())},
        {"location_authorization", locationAuthString(env_.location->authorizationStatus())},
    });
}

// Call this only after the change has been made in the settings. The argument is placed
// mid-sentence after "The ", so it should be a lower-case noun phrase such as "new heat
// protection".
MCPToolOutcome BatteryControlCommandService::storedAutomation(const char* what) {
    if (env_.settings->save()) return automation();
    // In effect but not on disk: the caller must not take it for a stored change.
    return MCPToolError::internalError(std::string("The ") + what +
                                       " took effect but could not be saved (" + env_.settings->saveProblem() +
                                       "). Pelmox keeps trying to save it; if Pelmox quits before it can, the change "
                                       "is lost.");
}

MCPToolOutcome BatteryControlCommandService::setSmartTopOffRules(std::vector<TopOffRule> rules) {
    if (auto problem = ruleListProblem(rules)) return MCPToolError::invalidParams(std::move(*problem));
    // The callback captures the vector by reference and moves it out, so it has to run before this
    // method returns, and the vector must not be read afterwards.
    env_.settings->settings.modify([&rules](PelmoxSettings& settings) { settings.smartTopOffRules = std::move(rules); });
    return storedAutomation("new smart top-off rules");
}

MCPToolOutcome BatteryControlCommandService::setHeatProtection(std::int64_t thresholdC, std::int64_t hysteresisC) {
    // Both values are checked before either is changed: with 40 and 12 the threshold is fine, but
    // the hysteresis exceeds 10, so the call is refused and the old threshold stays too.
    if (auto problem = heatProtectionProblem(thresholdC, hysteresisC)) {
        return MCPToolError::invalidParams(std::move(*problem));
    }
    // Two changes, threshold first, as the engines have always seen them; one save.
    env_.settings->settings.modify([thresholdC](PelmoxSettings& settings) {
        settings.heatProtectionThresholdC = thresholdC;
    });
    env_.settings->settings.modify([hysteresisC](PelmoxSettings& settings) {
        settings.heatProtectionHysteresisC = hysteresisC;
    });
    return storedAutomation("new heat protection");
}

}  // namespace pelmox
