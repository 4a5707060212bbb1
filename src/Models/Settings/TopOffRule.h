#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "Models/UUID.h"

namespace pelmox {

template <typename T>
struct ClosedRange {
    T lowerBound;
    T upperBound;
    constexpr bool contains(T value) const { return value >= lowerBound && value <= upperBound; }
};

// A smart top-off rule: top the battery up to full once, either `leadMinutes` before a calendar
// event whose title contains a text, or on arriving at a saved place. Building a rule in code
// checks nothing; only fromJSON validates. Equal when the case and all its fields are equal.
class TopOffRule {
public:
    enum class Kind { calendar, geofence };

    struct Calendar {
        UUID id;
        std::string eventTitleSubstring;
        std::int64_t leadMinutes = 0;
        bool operator==(const Calendar&) const = default;
    };

    struct Geofence {
        UUID id;                  // also the identifier of the monitored region
        double latitude = 0;      // degrees
        double longitude = 0;     // degrees
        double radiusMeters = 0;  // metres
        std::string label;
        bool operator==(const Geofence&) const = default;
    };

    static constexpr ClosedRange<std::int64_t> leadMinutesRange{5, 120};
    static constexpr ClosedRange<double> radiusRange{100.0, 1000.0};

    TopOffRule(Calendar rule) : value_(std::move(rule)) {}
    TopOffRule(Geofence rule) : value_(std::move(rule)) {}

    const UUID& id() const;
    Kind kind() const {
        return std::holds_alternative<Calendar>(value_) ? Kind::calendar : Kind::geofence;
    }
    // Null when the rule is of the other case.
    const Calendar* calendar() const { return std::get_if<Calendar>(&value_); }
    const Geofence* geofence() const { return std::get_if<Geofence>(&value_); }

    // One line for lists: Calendar: "Standup" — 15 min before / Geofence: Office
    std::string displayLabel() const;

    bool operator==(const TopOffRule&) const = default;

    // The rule as the decoder would accept it (strings trimmed), for editors and tools that
    // build rules: throws DecodingError naming the field that is out of range.
    TopOffRule validated() const;

    // Validates as it reads; throws DecodingError (data-corrupted on the offending key with a
    // description naming the value) on the first failure. Strings come back trimmed.
    static TopOffRule fromJSON(const nlohmann::json& object);
    // Writes "id", "type" and the case's own keys; checks nothing.
    nlohmann::json toJSON() const;

private:
    std::variant<Calendar, Geofence> value_;
};

}  // namespace pelmox
