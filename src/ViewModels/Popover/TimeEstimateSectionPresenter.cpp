/*
 * Supplies the placeholder row for the time-estimate section, and an empty list as soon as either
 * estimate is present.
 */
#include "ViewModels/Popover/TimeEstimateSectionPresenter.h"

#include <string>

namespace pelmox {

std::vector<DetailRow> TimeEstimateSectionPresenter::rows(const DisplayState& state) {
    if (state.timeRemaining || state.calculatedTimeRemaining) return {};
    return {detailRow(std::string(placeholderLabel), std::string(placeholderValue),
                      std::string(placeholderTip))};
}

}  // namespace pelmox
