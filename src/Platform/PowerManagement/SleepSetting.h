#pragma once

#include <optional>
#include <string_view>

#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Hardware/SmcConnection.h"

namespace pelmox {

// The system-wide power settings that a privileged process may change, as far as the helper
// uses them: "SleepDisabled" (Boolean) keeps the machine awake, also with its lid closed. A
// setting outlives the process that wrote it; it holds until changed again or the machine
// restarts.
//
// Thread-safe.
class SleepSetting {
public:
    virtual ~SleepSetting() = default;

    // Writes one setting; a kernel return code (IOReturnCode::success on success).
    virtual IOReturn setSystemPowerSetting(std::string_view key, const PropertyValue& value) = 0;
    // A copy of the current settings; no value when they cannot be read.
    virtual std::optional<PropertyDictionary> copySystemPowerSettings() const = 0;
};

}  // namespace pelmox
