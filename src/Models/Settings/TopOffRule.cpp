/*
 * Turns a top-off rule into JSON and back, with the range and text checks on the reading side.
 * fromJSON picks the case from the type key and hands the object and the parsed id to one of two
 * decoders; each reads all its fields first, then checks them and throws at the first bad one.
 * validated sends a rule through toJSON and that same reader, so a key renamed on one side must be
 * renamed on the other.
 */
#include "Models/Settings/TopOffRule.h"

#include <cmath>

#include "Models/JSONCoding.h"
#include "Models/TextTrimming.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

// Never returns, so the code after a failed check can rely on the value being good.
[[noreturn]] void corrupted(const char* key, std::string description) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::move(description), key);
}

TopOffRule decodeCalendar(const json& object, const UUID& id) {
    std::string substring = readKey(object, "eventTitleSubstring", decodeString);
    const std::int64_t lead = readKey(object, "leadMinutes", decodeInt64);
    // Trimmed before the empty test, so a title of only spaces is refused and "  Standup " is kept
    // as "Standup".
    substring = trimmedWhitespaceAndNewlines(substring);
    if (substring.empty()) {
        corrupted("eventTitleSubstring",
                  "eventTitleSubstring must contain non-whitespace characters");
    }
    const auto range = TopOffRule::leadMinutesRange;
    // Both bounds are allowed: 5 and 120 pass, while 4 throws with the text "leadMinutes 4 outside
    // 5...120".
    if (!range.contains(lead)) {
        corrupted("leadMinutes", "leadMinutes " + std::to_string(lead) + " outside " +
                                     std::to_string(range.lowerBound) + "..." +
                                     std::to_string(range.upperBound));
    }
    return TopOffRule::Calendar{id, std::move(substring), lead};
}

TopOffRule decodeGeofence(const json& object, const UUID& id) {
    const double latitude = readKey(object, "latitude", decodeDouble);
    const double longitude = readKey(object, "longitude", decodeDouble);
    const double radius = readKey(object, "radiusMeters", decodeDouble);
    std::string label = readKey(object, "label", decodeString);
    // The finite test is needed for NaN: fabs(NaN) > 90 is false, so the range test alone would
    // let it through.
    if (!std::isfinite(latitude) || std::fabs(latitude) > 90) {
        corrupted("latitude",
                  "latitude " + formatDescription(latitude) + " outside [-90, 90] or non-finite");
    }
    if (!std::isfinite(longitude) || std::fabs(longitude) > 180) {
        corrupted("longitude",
                  "longitude " + formatDescription(longitude) + " outside [-180, 180] or non-finite");
    }
    const auto range = TopOffRule::radiusRange;
    if (!std::isfinite(radius) || !range.contains(radius)) {
        corrupted("radiusMeters", "radiusMeters " + formatDescription(radius) + " outside " +
                                      formatDescription(range.lowerBound) + "..." +
                                      formatDescription(range.upperBound) + " or non-finite");
    }
    label = trimmedWhitespaceAndNewlines(label);
    if (label.empty()) corrupted("label", "label must contain non-whitespace characters");
    return TopOffRule::Geofence{id, latitude, longitude, radius, std::move(label)};
}

}  // namespace

const UUID& TopOffRule::id() const {
    // The spelled-out return type matters: a deduced one would be a copy, and id() would return a
    // reference to a temporary.
    return std::visit([](const auto& rule) -> const UUID& { return rule.id; }, value_);
}

std::string TopOffRule::displayLabel() const {
    if (const auto* rule = calendar()) {
        return "Calendar: \"" + rule->eventTitleSubstring + "\" \u2014 " +
               std::to_string(rule->leadMinutes) + " min before";
    }
    // With two cases, ruling out the calendar leaves the geofence, so its pointer is used without
    // a null test.
    return "Geofence: " + geofence()->label;
}

TopOffRule TopOffRule::fromJSON(const json& object) {
    requireObject(object);
    const std::string type = readKey(object, "type", decodeString);
    // Checked before the id is read, so an unknown type is the error reported even when the id is
    // bad too.
    if (type != "calendar" && type != "geofence") {
        corrupted("type", "Cannot initialize RuleType from invalid String value " + type);
    }
    const UUID id = readKey(object, "id", decodeUUID);
    return type == "calendar" ? decodeCalendar(object, id) : decodeGeofence(object, id);
}

TopOffRule TopOffRule::validated() const {
    // One set of checks: the decoder's.
    return fromJSON(toJSON());
}

json TopOffRule::toJSON() const {
    if (const auto* rule = calendar()) {
        return {
            {"id", rule->id.uuidString()},
            {"type", "calendar"},
            {"eventTitleSubstring", rule->eventTitleSubstring},
            {"leadMinutes", rule->leadMinutes},
        };
    }
    const Geofence& rule = *geofence();
    return {
        {"id", rule.id.uuidString()},        {"type", "geofence"},
        {"latitude", rule.latitude},         {"longitude", rule.longitude},
        {"radiusMeters", rule.radiusMeters}, {"label", rule.label},
    };
}

}  // namespace pelmox
