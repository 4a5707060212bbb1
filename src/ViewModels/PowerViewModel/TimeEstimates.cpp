/*
 * A phase that suits an estimate is not enough: one of the two sources must also have a value.
 */
#include "ViewModels/PowerViewModel/TimeEstimates.h"

#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

bool timeEstimatesValid(const DisplayState& state) {
    return timeEstimateIsMeaningful(state.phase) &&
           (state.timeRemaining.has_value() || state.calculatedTimeRemaining.has_value());
}

}  // namespace pelmox
