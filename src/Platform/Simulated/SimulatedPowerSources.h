#pragma once

#include <memory>

#include "Platform/Hardware/PowerSources.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's power sources: one "InternalBattery" description while a battery is
// installed, none otherwise. Change notifications come from the Mac's watch (see
// SimulatedMac::observePowerSourceChanges for their thread).
class SimulatedPowerSources final : public PowerSources {
public:
    explicit SimulatedPowerSources(std::shared_ptr<SimulatedMac> mac);

    std::optional<std::vector<Description>> sourceDescriptions() const override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange) override;

    static PropertyDictionary internalBatteryDescription(const SimulatedMac::Now& now);

private:
    std::shared_ptr<SimulatedMac> mac_;
};

}  // namespace pelmox
