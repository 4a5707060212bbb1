#pragma once

#include "Models/Power/ComponentPowerValidator.h"

namespace pelmox {

// One tick's component power: the validated sample (taken now or reused) and whether it is
// fresh enough to chart and store.
struct ComponentReading {
    ComponentPowerValidation validation;
    bool fresh = false;
};

}  // namespace pelmox
