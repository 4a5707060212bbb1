/*
 * Turns a reading and the display state into the numbers behind the inline flow diagram, deriving
 * the system load from the input power and the signed battery wattage.
 */
#include "ViewModels/Popover/PopoverPowerFlow.h"

#include <algorithm>
#include <cmath>

namespace pelmox {

std::optional<PowerFlowInputs> PopoverPowerFlow::inputs(const std::optional<PowerState>& reading,
                                                        const DisplayState& display) {
    if (!reading) return std::nullopt;
    const double battery = display.smoothedWattage;
    PowerFlowInputs inputs;
    inputs.inputPower = reading->systemPowerIn_W ? reading->systemPowerIn_W : reading->adapterActualWatts;
    if (reading->adapterWatts) inputs.inputRatedPower = static_cast<double>(*reading->adapterWatts);
    if (inputs.inputPower) {
        const double in = *inputs.inputPower;
        // Zero or more means charging: 60 W in with battery at 20 gives a load of 40, while -15
        // gives 75. The clamp covers a battery figure larger than the input.
        inputs.systemLoad = battery >= 0 ? std::max(in - battery, 0.0) : in + std::fabs(battery);
    }
    inputs.componentPower = display.componentPower;
    inputs.batteryWattage = battery;
    inputs.phase = display.phase;
    return inputs;
}

}  // namespace pelmox
