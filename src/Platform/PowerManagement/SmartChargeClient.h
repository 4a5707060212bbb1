#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Hardware/PropertyValue.h"

namespace pelmox {

// The error a smart-charge call hands back through its error out-parameter.
struct SmartChargeCallError {
    std::string localizedDescription;
};

// The system's smart-charge client: the native charge limit ("MCL"). Methods mirror the
// client's selectors; each reports a failure by setting `error`.
class SmartChargeClient {
public:
    virtual ~SmartChargeClient() = default;

    virtual bool respondsTo(std::string_view selector) const = 0;
    // "isMCLSupported"
    virtual bool isMCLSupported() = 0;
    // "availableChargeLimitsWithError:": the selectable limits (normally an array of numbers),
    // or no value with `error` set.
    virtual std::optional<PropertyValue> availableChargeLimits(std::optional<SmartChargeCallError>& error) = 0;
    // "isMCLCurrentlyEnabled:": whether the limit is engaged now (holding the charge).
    virtual bool isMCLCurrentlyEnabled(std::optional<SmartChargeCallError>& error) = 0;
    // "getMCLLimitWithError:": the current limit in percent, 0 for none.
    virtual std::uint32_t getMCLLimit(std::optional<SmartChargeCallError>& error) = 0;
    // "setMCLLimit:error:": `limit` 0 for none, else 1...99; whether it was accepted.
    virtual bool setMCLLimit(std::uint32_t limit, std::optional<SmartChargeCallError>& error) = 0;
};

// The framework that provides the client class. Creation of a client goes: load, find the
// class, then allocate and initialise an instance with a client name.
class SmartChargeFramework {
public:
    virtual ~SmartChargeFramework() = default;

    // Loads the framework at `path` with immediate binding; false when it cannot be loaded.
    virtual bool load(const std::string& path) = 0;
    // The class exists and descends from the root object class.
    virtual bool hasClientClass(std::string_view className) = 0;
    // "alloc" then "initWithClientName:"; null when no object results.
    virtual std::shared_ptr<SmartChargeClient> makeClient(std::string_view className,
                                                          std::string_view clientName) = 0;
};

}  // namespace pelmox
