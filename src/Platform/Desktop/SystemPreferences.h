#pragma once

#include <optional>
#include <string_view>

#include "Platform/Hardware/PropertyValue.h"

namespace pelmox {

// The current user's preferences of other applications, read-only: the value stored for `key`
// in the application domain `domain` (any host). Our stand-in for the system's preferences
// API. Implementations are safe from any thread.
class SystemPreferences {
public:
    virtual ~SystemPreferences() = default;

    // No value when the domain or key is missing.
    virtual std::optional<PropertyValue> value(std::string_view domain, std::string_view key) const = 0;
};

}  // namespace pelmox
