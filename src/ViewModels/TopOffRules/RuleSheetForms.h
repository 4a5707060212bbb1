#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Settings/TopOffRule.h"

namespace pelmox {

// What a person typed into the calendar rule sheet, and what follows from it. The lead time
// moves only by the sheet's stepper, in steps of `leadStep` within the rule's range.
struct CalendarRuleForm {
    static constexpr std::int64_t leadStep = 5;
    static constexpr std::int64_t initialLeadMinutes = 30;
    static constexpr const char* emptyTitleMessage = "Title cannot be empty.";

    std::string titleSubstring;
    std::int64_t leadMinutes = initialLeadMinutes;

    std::string trimmedTitle() const;
    // Only a title counts; the lead time alone is no input worth keeping.
    bool hasUnsavedInput() const { return !trimmedTitle().empty(); }
    // Something typed, but only white space.
    bool showsEmptyTitleMessage() const { return !titleSubstring.empty() && trimmedTitle().empty(); }
    bool canAdd() const { return !trimmedTitle().empty(); }
    std::string leadText() const;  // "30 minutes before"

    // The rule Add delivers with a new id; none while Add is not allowed.
    std::optional<TopOffRule> rule() const;
};

// The geofence sheet's input. Coordinates are read as a whole in the C locale: a point is the
// only decimal separator, and any white space, comma, unit or other trailing text makes the
// text no number.
struct GeofenceRuleForm {
    static constexpr double radiusStep = 50;
    static constexpr double initialRadius = 100;
    static constexpr const char* emptyLabelMessage = "Label cannot be empty.";
    static constexpr const char* latitudeMessage = "Enter a value between -90 and 90.";
    static constexpr const char* longitudeMessage = "Enter a value between -180 and 180.";
    static constexpr const char* settingsFailedMessage =
        "Couldn't open Settings — search for Location Services in System Settings.";
    static constexpr const char* locationSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";

    std::string label;
    std::string latitudeText;
    std::string longitudeText;
    double radius = initialRadius;

    // The number the text spells, or none.
    static std::optional<double> number(std::string_view text);

    std::optional<double> latitude() const { return number(latitudeText); }
    std::optional<double> longitude() const { return number(longitudeText); }
    bool latitudeValid() const;
    bool longitudeValid() const;
    std::string trimmedLabel() const;
    bool canAdd() const { return !trimmedLabel().empty() && latitudeValid() && longitudeValid(); }
    // The radius never counts; the coordinate texts count as typed, even blank.
    bool hasUnsavedInput() const;

    bool showsEmptyLabelMessage() const { return !label.empty() && trimmedLabel().empty(); }
    bool showsLatitudeMessage() const { return !latitudeText.empty() && !latitudeValid(); }
    bool showsLongitudeMessage() const { return !longitudeText.empty() && !longitudeValid(); }

    std::string radiusText() const;  // "100 m"

    std::optional<TopOffRule> rule() const;
};

}  // namespace pelmox
