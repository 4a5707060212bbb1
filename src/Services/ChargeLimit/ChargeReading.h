#pragma once

#include "Models/Power/PowerState.h"

namespace pelmox {

// What the charge-limit observers take from a reading. Each reading is handed on to the main
// queue; these few figures are carried instead of the whole reading, which is large.
struct ChargeReading {
    bool externalConnected = false;
    bool isCharging = false;
    double batteryPercentage = 0;

    static ChargeReading of(const PowerState& state) {
        return {state.externalConnected, state.isCharging, state.batteryPercentage};
    }
};

}  // namespace pelmox
