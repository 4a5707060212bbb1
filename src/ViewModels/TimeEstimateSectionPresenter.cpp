/*
 * Decides when the time estimate section shows, and gives it one placeholder row while the state
 * has neither of its two remaining times. The row test does not check sectionShown itself.
 */
#include "ViewModels/TimeEstimateSectionPresenter.h"

#include <string>

#include "ViewModels/TimeEstimates.h"

namespace pelmox {

bool TimeEstimateSectionPresenter::sectionShown(const DisplayState& state) {
    return timeEstimateIsMeaningful(state.phase) && !timeEstimatesValid(state);
}

std::vector<DetailRow> TimeEstimateSectionPresenter::rows(const DisplayState& state) {
    if (state.timeRemaining || state.calculatedTimeRemaining) return {};
    return {detailRow(std::string(placeholderLabel), std::string(placeholderValue),
                      std::string(placeholderTip))};
}

}  // namespace pelmox
