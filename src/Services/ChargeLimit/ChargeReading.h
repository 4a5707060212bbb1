#pragma once

#include "Models/Power/PowerState.h"

namespace pelmox {

// What the charge-limit observers take from a reading. Each reading is handed on to the main
// queue; these few figures are carried instead of the whole reading, which is large.
struct ChargeReading {
    ChargeReading() = default;
    // Implicit, so that a reading's subscriber can take these figures in its place.
    ChargeReading(const PowerState& state)  // NOLINT(google-explicit-constructor)
        : externalConnected(state.externalConnected),
          isCharging(state.isCharging),
          batteryPercentage(state.batteryPercentage) {}

    bool externalConnected = false;
    bool isCharging = false;
    double batteryPercentage = 0;
};

}  // namespace pelmox
