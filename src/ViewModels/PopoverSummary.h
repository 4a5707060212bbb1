#pragma once

#include <optional>
#include <string>

#include "Platform/Color.h"
#include "ViewModels/DisplayState.h"

namespace pelmox {

// The few lines the popover shows at its top: the wattage in its colour, the charge with the
// phase, and the time to empty or full when known. Derived from one display state; no Qt.
struct PopoverSummary {
    std::string title;
    std::string wattageText;
    Color wattageColor;
    std::string statusLine;                 // "80% · Charging"
    std::optional<std::string> timeLine;    // "~1h 5m until full"
    std::optional<std::string> adapterLine;

    static PopoverSummary from(const DisplayState& state);
};

}  // namespace pelmox
