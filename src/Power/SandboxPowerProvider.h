#pragma once

#include <memory>

#include "Models/Settings/SandboxConfig.h"
#include "Platform/Concurrency/Clock.h"
#include "Power/PowerDataProvider.h"

namespace pelmox {

// Stands in for the battery while the sandbox is on: every answer is computed from one copy of
// the sandbox configuration taken at the call, so the panel may edit it meanwhile. Declares
// itself simulated, so the monitor also takes component power, the thermal state and the rails
// from here. Never fails.
class SandboxPowerProvider final : public PowerDataProvider {
  public:
    static constexpr std::int64_t packVoltage_mV = 14800;
    static constexpr std::int64_t designCapacity_mAh = 8693;
    static constexpr std::int64_t chargerVoltage_mV = 20000;

    // `hostHasBattery` is whether the Mac the application runs on has a battery (not the
    // simulated model's).
    SandboxPowerProvider(std::shared_ptr<SandboxConfig> config, bool hostHasBattery,
                         std::shared_ptr<Clock> clock = Clock::system());

    std::optional<PowerSnapshot> fetchSnapshot() override;
    bool isSimulated() const override { return true; }
    std::optional<ComponentPower> simulatedComponentPower() override;
    std::optional<ThermalState> simulatedThermalState() override;
    std::optional<SystemPowerRails> simulatedSystemPowerRails() override;

    // The reading of `values` at `now`: pure.
    static PowerSnapshot snapshot(const SandboxConfig::Values& values, bool hostHasBattery,
                                  WallTime now);
    static SystemPowerRails rails(const SandboxConfig::Values& values);

    const std::shared_ptr<SandboxConfig>& config() const { return config_; }

  private:
    std::shared_ptr<SandboxConfig> config_;
    bool hostHasBattery_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace pelmox
