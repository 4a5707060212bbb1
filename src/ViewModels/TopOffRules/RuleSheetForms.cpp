/*
 * Turns the typed text of the two rule sheets into checked values and, once canAdd allows it, into
 * a rule. Nothing is cached: each call reads the text again.
 */
#include "ViewModels/TopOffRules/RuleSheetForms.h"

#include <cmath>

#include "Models/TextTrimming.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {

std::string CalendarRuleForm::trimmedTitle() const { return trimmedWhitespaceAndNewlines(titleSubstring); }

std::string CalendarRuleForm::leadText() const { return std::to_string(leadMinutes) + " minutes before"; }

std::optional<TopOffRule> CalendarRuleForm::rule() const {
    if (!canAdd()) return std::nullopt;
    // The title is stored trimmed, so " Flight " becomes "Flight". Each call makes a new id, so
    // two calls give two distinct rules.
    return TopOffRule::Calendar{UUID::random(), trimmedTitle(), leadMinutes};
}

std::optional<double> GeofenceRuleForm::number(std::string_view text) {
    // The whole text, untrimmed: white space at either end is no number.
    return parseDouble(text);
}

bool GeofenceRuleForm::latitudeValid() const {
    const auto value = latitude();
    // The bounds themselves count: 90 and -90 pass, 90.5 does not.
    return value && std::isfinite(*value) && std::fabs(*value) <= 90;
}

bool GeofenceRuleForm::longitudeValid() const {
    const auto value = longitude();
    return value && std::isfinite(*value) && std::fabs(*value) <= 180;
}

std::string GeofenceRuleForm::trimmedLabel() const { return trimmedWhitespaceAndNewlines(label); }

bool GeofenceRuleForm::hasUnsavedInput() const {
    return !trimmedLabel().empty() || !latitudeText.empty() || !longitudeText.empty();
}

std::string GeofenceRuleForm::radiusText() const {
    // The fraction is dropped, not rounded: 149.9 reads "149 m".
    return std::to_string(static_cast<std::int64_t>(std::trunc(radius))) + " m";
}

std::optional<TopOffRule> GeofenceRuleForm::rule() const {
    const auto lat = latitude();
    const auto lon = longitude();
    // The first two tests guard the dereferences below; canAdd adds the ranges and the label.
    if (!lat || !lon || !canAdd()) return std::nullopt;
    return TopOffRule::Geofence{UUID::random(), *lat, *lon, radius, trimmedLabel()};
}

}  // namespace pelmox
