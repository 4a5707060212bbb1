#pragma once

#include <optional>
#include <string>

#include "Models/History/HistoricalValueQuality.h"
#include "Models/Power/ComponentPower.h"

namespace pelmox {

// A component sample after the plausibility checks. `value` is absent when the sample was
// rejected or unavailable; `quality` is measured, rejected or unavailable.
struct ComponentPowerValidation {
    std::optional<ComponentPower> value;
    HistoricalValueQuality quality = HistoricalValueQuality::unavailable;
    std::optional<std::string> rejectionReason;

    bool operator==(const ComponentPowerValidation&) const = default;
};

// Stateless plausibility checks of per-component power against physical bounds and against the
// whole system's consumption of the same tick. Pure; callable from any thread.
struct ComponentPowerValidator {
    static constexpr double ecpuBoundW = 30.0;
    static constexpr double pcpuBoundW = 60.0;
    static constexpr double gpuBoundW = 90.0;
    static constexpr double aneBoundW = 20.0;
    static constexpr double dramBoundW = 35.0;
    static constexpr double totalBoundW = 150.0;

    static ComponentPowerValidation validate(const std::optional<ComponentPower>& sample,
                                             std::optional<double> systemConsumptionW);
};

}  // namespace pelmox
