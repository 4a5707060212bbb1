#pragma once

#include "Platform/Values/Color.h"

namespace pelmox::StepColors {

// The system's separator colour: hairlines and upcoming progress dots.
const Color& separator();
// The tertiary text style.
const Color& tertiary();
// The faint plate of the steps' cards (the system's control background).
const Color& controlBackground();

}  // namespace pelmox::StepColors
