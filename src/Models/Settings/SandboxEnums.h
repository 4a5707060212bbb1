#pragma once

#include "Models/Power/ComponentPower.h"
#include "Models/RawValueEnum.h"
#include "Platform/Hardware/ThermalState.h"

namespace pelmox {

// The simulated power situation of the sandbox. The raw value is the panel's label.
enum class SandboxPowerSource { battery, acCharging, acFull, acOnHold, acSupplementing };

template <>
struct RawValues<SandboxPowerSource> {
    static constexpr std::array<std::pair<SandboxPowerSource, std::string_view>, 5> table{{
        {SandboxPowerSource::battery, "Battery"},
        {SandboxPowerSource::acCharging, "AC (Charging)"},
        {SandboxPowerSource::acFull, "AC (Full)"},
        {SandboxPowerSource::acOnHold, "AC (On Hold)"},
        {SandboxPowerSource::acSupplementing, "AC (Supplementing)"},
    }};
};

// Every case but `battery` has a charger attached.
bool isPluggedIn(SandboxPowerSource source);

// The simulated whole-system draw.
enum class SandboxLoadPreset { idle, light, medium, heavy, extreme };

template <>
struct RawValues<SandboxLoadPreset> {
    static constexpr std::array<std::pair<SandboxLoadPreset, std::string_view>, 5> table{{
        {SandboxLoadPreset::idle, "Idle"},
        {SandboxLoadPreset::light, "Light"},
        {SandboxLoadPreset::medium, "Medium"},
        {SandboxLoadPreset::heavy, "Heavy"},
        {SandboxLoadPreset::extreme, "Extreme"},
    }};
};

// W: 3, 8, 18, 35, 65.
double baseWattage(SandboxLoadPreset preset);
// The per-component split of baseWattage(), CPU and memory figures always available.
ComponentPower componentPower(SandboxLoadPreset preset);

// The simulated thermal pressure.
enum class SandboxThermalState { nominal, fair, serious, critical };

template <>
struct RawValues<SandboxThermalState> {
    static constexpr std::array<std::pair<SandboxThermalState, std::string_view>, 4> table{{
        {SandboxThermalState::nominal, "Nominal"},
        {SandboxThermalState::fair, "Fair"},
        {SandboxThermalState::serious, "Serious"},
        {SandboxThermalState::critical, "Critical"},
    }};
};

// The process thermal state of the same name.
ThermalState processInfoState(SandboxThermalState state);

}  // namespace pelmox
