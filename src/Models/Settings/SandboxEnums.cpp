/*
 * Turns the sandbox's simulated choices into figures and states, with one switch per question and
 * no shared state. The return after a switch is reached only by a value that matches no
 * enumerator.
 */
#include "Models/Settings/SandboxEnums.h"

namespace pelmox {

bool isPluggedIn(SandboxPowerSource source) {
    return source != SandboxPowerSource::battery;
}

double baseWattage(SandboxLoadPreset preset) {
    // Whole-system totals. Changing one means changing its row in componentPower() too, or the
    // split no longer adds up.
    switch (preset) {
        case SandboxLoadPreset::idle:
            return 3;
        case SandboxLoadPreset::light:
            return 8;
        case SandboxLoadPreset::medium:
            return 18;
        case SandboxLoadPreset::heavy:
            return 35;
        case SandboxLoadPreset::extreme:
            return 65;
    }
    return 0;
}

ComponentPower componentPower(SandboxLoadPreset preset) {
    // ECPU, PCPU, GPU, ANE, DRAM; each row adds up to the preset's whole-system draw.
    switch (preset) {
        case SandboxLoadPreset::idle:
            return {1.2, 0.3, 0.5, 0, 1.0, true};
        case SandboxLoadPreset::light:
            return {2.5, 1.0, 2.0, 0, 2.5, true};
        case SandboxLoadPreset::medium:
            // 3.0 + 4.0 + 6.0 + 0.5 + 4.5 = 18, the medium total.
            return {3.0, 4.0, 6.0, 0.5, 4.5, true};
        case SandboxLoadPreset::heavy:
            return {4.0, 10.0, 14.0, 1.0, 6.0, true};
        case SandboxLoadPreset::extreme:
            return {5.0, 18.0, 28.0, 3.0, 11.0, true};
    }
    return {};
}

ThermalState processInfoState(SandboxThermalState state) {
    // Maps case by case instead of casting, so the two enumerations need not share their order or
    // numbering.
    switch (state) {
        case SandboxThermalState::nominal:
            return ThermalState::nominal;
        case SandboxThermalState::fair:
            return ThermalState::fair;
        case SandboxThermalState::serious:
            return ThermalState::serious;
        case SandboxThermalState::critical:
            return ThermalState::critical;
    }
    return ThermalState::nominal;
}

}  // namespace pelmox
