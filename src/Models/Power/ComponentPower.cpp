/*
 * Adds up component and rail wattages and puts the CPU and DRAM figures behind one availability
 * flag, so that a stalled sample gives no value where a plain number would look measured.
 */
#include "Models/Power/ComponentPower.h"

namespace pelmox {

const ComponentPower ComponentPower::zero{};

double ComponentPower::totalWatts() const {
    return ecpuWatts + pcpuWatts + gpuWatts + aneWatts + dramWatts;
}

std::optional<double> ComponentPower::measuredECPUWatts() const {
    if (!cpuAndMemoryAvailable) return std::nullopt;
    return ecpuWatts;
}

std::optional<double> ComponentPower::measuredPCPUWatts() const {
    if (!cpuAndMemoryAvailable) return std::nullopt;
    return pcpuWatts;
}

std::optional<double> ComponentPower::measuredDRAMWatts() const {
    if (!cpuAndMemoryAvailable) return std::nullopt;
    return dramWatts;
}

std::optional<double> ComponentPower::measuredCPUWatts() const {
    if (!cpuAndMemoryAvailable) return std::nullopt;
    return ecpuWatts + pcpuWatts;
}

std::optional<double> ComponentPower::measuredTotalWatts() const {
    // The total contains the CPU and DRAM shares, so it is withheld even when the other components
    // are valid.
    if (!cpuAndMemoryAvailable) return std::nullopt;
    return totalWatts();
}

double SystemPowerRails::breakoutConsumerWatts() const {
    return thunderboltLeftWatts.value_or(0) + thunderboltRightWatts.value_or(0) +
           pdBrightnessWatts.value_or(0);
}

bool SystemPowerRails::isEmpty() const {
    // Tests presence, not size: a rail that reads 0 W still makes the set non-empty, although
    // breakoutConsumerWatts() cannot tell it from an absent one.
    return !systemTotalWatts && !batteryWatts && !dcInWatts && !thunderboltLeftWatts &&
           !thunderboltRightWatts && !pdBrightnessWatts;
}

}  // namespace pelmox
