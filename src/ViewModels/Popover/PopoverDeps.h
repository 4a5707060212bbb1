#pragma once

#include "Models/UUID.h"
#include "Platform/Concurrency/Published.h"

namespace pelmox {

// Shared between the popover controller and the popover's content: a token renewed at every
// opening, on which the content scrolls back to its top. Main thread only.
struct PopoverDeps {
    Published<UUID> scrollResetToken{UUID::random()};
};

}  // namespace pelmox
