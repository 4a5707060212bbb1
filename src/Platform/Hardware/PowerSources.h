#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Hardware/PropertyValue.h"

namespace pelmox {

// The power-sources interface: the system's list of power sources (internal battery, UPS, ...)
// with one description each, and a notification whenever any of them changes.
class PowerSources {
public:
    // One source's description: normally a dictionary with string keys ("Type",
    // "Current Capacity", ...); absent when the source has none.
    using Description = std::optional<PropertyValue>;

    virtual ~PowerSources() = default;

    // The sources in list order; no value when the information or its list cannot be had.
    // A fresh copy on every call. Safe from any thread.
    virtual std::optional<std::vector<Description>> sourceDescriptions() const = 0;

    // Calls `onChange` (on a thread of the implementation's choosing) whenever a power source
    // changes, until the returned subscription ends.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace pelmox
