#pragma once

#include <string_view>
#include <vector>

#include "ViewModels/Popover/DetailRow.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The "Time Estimates" section: it stands in the popover while an estimate makes sense but
// neither the system's nor the application's exists yet, and then holds one placeholder row.
// Once an estimate exists the details block lists it instead. No Qt.
struct TimeEstimateSectionPresenter {
    static constexpr std::string_view placeholderLabel = "Estimate";
    static constexpr std::string_view placeholderValue = "Calculating\u2026";
    static constexpr std::string_view placeholderTip =
        "Pelmox needs a few seconds of power readings to project time remaining.";

    // The placeholder row while neither estimate exists; else none.
    static std::vector<DetailRow> rows(const DisplayState& state);
};

}  // namespace pelmox
