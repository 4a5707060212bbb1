#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Hardware/PowerSources.h"
#include "Platform/Hardware/Registry.h"
#include "Platform/PowerManagement/LidState.h"

namespace pelmox {

// What the helper reads of the Mac for its decisions. Each reading is taken anew at every call;
// a reading that cannot be taken is missing. Any thread.
class HelperSensors {
public:
    // `lid` may be null: the lid then counts as open.
    HelperSensors(std::shared_ptr<Registry> registry, std::shared_ptr<PowerSources> powerSources,
                  std::shared_ptr<LidState> lid);

    // The internal battery's percentage, from the power sources.
    std::optional<std::int64_t> batteryPercent() const;
    // The battery entry's own flag for a connected adapter.
    std::optional<bool> externalPowerConnected() const;
    bool clamshellClosed() const;
    // Whole degrees Celsius, rounded toward zero.
    std::optional<std::int64_t> batteryTemperatureCelsius() const;

private:
    std::shared_ptr<Registry> registry_;
    std::shared_ptr<PowerSources> powerSources_;
    std::shared_ptr<LidState> lid_;
};

}  // namespace pelmox
