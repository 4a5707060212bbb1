#include "ViewModels/TooltipState.h"

namespace pelmox {

TooltipState& TooltipState::shared() {
    // Never destroyed: views may read it while the process ends.
    static auto* state = new TooltipState();
    return *state;
}

}  // namespace pelmox
