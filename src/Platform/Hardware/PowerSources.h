#pragma once

#include <functional>
#include <memory>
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
    using Descriptions = std::vector<Description>;

    virtual ~PowerSources() = default;

    // The sources in list order; null when the information or its list cannot be had. The list
    // is immutable: later calls may hand out the same one while nothing in it changed, as the
    // system's own copies are shared, read-only values. Safe from any thread.
    virtual std::shared_ptr<const Descriptions> sourceDescriptions() const = 0;

    // Calls `onChange` (on a thread of the implementation's choosing) whenever a power source
    // changes, until the returned subscription ends.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace pelmox
