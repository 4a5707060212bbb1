#pragma once

#include <optional>
#include <string>
#include <variant>

#include "ViewModels/BatteryControl/BatteryControlStripActions.h"

namespace pelmox {

// A situation that needs the person's consent, or a step outside the application, before a
// battery-control action: what the helper permission sheet explains. Presenters hold one as an
// optional; a payload with another id replaces the sheet on screen.
class HelperPermissionPayload {
public:
    struct ConflictTool {
        std::string name;                    // the other tool's display name, shown verbatim
        std::optional<std::string> openURL;  // where to open it; may be absent
        bool operator==(const ConflictTool&) const = default;
    };
    struct MacOSNativeSliderActive {
        int currentValue = 0;  // the system's own limit in percent, shown unchanged
        bool operator==(const MacOSNativeSliderActive&) const = default;
    };
    struct ClamshellWithoutDisplay {
        bool operator==(const ClamshellWithoutDisplay&) const = default;
    };
    struct DischargeDisplayResetWarning {
        bool operator==(const DischargeDisplayResetWarning&) const = default;
    };

    static HelperPermissionPayload conflictTool(std::string name, std::optional<std::string> openURL);
    static HelperPermissionPayload macosNativeSliderActive(int currentValue);
    static HelperPermissionPayload clamshellWithoutDisplay();
    static HelperPermissionPayload dischargeDisplayResetWarning();
    // The strip's two questions before a forced discharge.
    static HelperPermissionPayload discharge(DischargePreflight preflight);

    const std::variant<ConflictTool, MacOSNativeSliderActive, ClamshellWithoutDisplay, DischargeDisplayResetWarning>&
    value() const {
        return value_;
    }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value_);
    }

    // "conflictTool:<name>" (the URL is not part of it), "macosNativeSliderActive:<value>",
    // "clamshellWithoutDisplay", "dischargeDisplayResetWarning".
    std::string id() const;
    std::string title() const;
    std::string body() const;
    std::string primaryLabel() const;
    static constexpr const char* cancelLabel = "Cancel";

    // Same case and equal values (two conflicts with the same name but other URLs differ).
    bool operator==(const HelperPermissionPayload&) const = default;

private:
    template <typename Case>
    explicit HelperPermissionPayload(Case value) : value_(std::move(value)) {}

    std::variant<ConflictTool, MacOSNativeSliderActive, ClamshellWithoutDisplay, DischargeDisplayResetWarning> value_;
};

}  // namespace pelmox
