/*
 * Keeps at most one tip open per state object: activeID names it, and text and anchor describe it.
 * Toggling another id replaces the open tip, while closing clears activeID alone and leaves the
 * last text and anchor in place.
 */
#include "ViewModels/Shared/TooltipState.h"

namespace pelmox {

TooltipState& TooltipState::shared() {
    // Never destroyed: views may read it while the process ends.
    static auto* state = new TooltipState();
    return *state;
}

void TooltipState::toggle(const std::string& id, const std::string& newText, CanvasPoint newAnchor) {
    if (isOpen(id)) {
        activeID.set(std::nullopt);
        return;
    }
    activeID.set(id);
    text.set(newText);
    anchor.set(newAnchor);
}

void TooltipState::dismiss(std::string_view id) {
    // A late dismiss from a tip that has already been replaced leaves the newer one open.
    if (isOpen(id)) activeID.set(std::nullopt);
}

void TooltipState::dismissAll() { activeID.set(std::nullopt); }

bool TooltipState::isOpen(std::string_view id) const {
    const auto active = activeID.get();
    return active && *active == id;
}

}  // namespace pelmox
