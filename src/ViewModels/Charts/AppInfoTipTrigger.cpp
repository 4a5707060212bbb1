#include "ViewModels/Charts/AppInfoTipTrigger.h"

#include <utility>

#include "Models/UUID.h"

namespace pelmox {

bool AppInfoTipTrigger::describes(std::string_view processName) {
    return !processName.empty() && processName != "Other";
}

AppInfoTipTrigger::AppInfoTipTrigger(std::string processName, AnchorSource anchor,
                                     Environment environment, TooltipState& state)
    : processName_(std::move(processName)), tipID_(UUID::random().uuidString()),
      anchor_(std::move(anchor)), environment_(std::move(environment)), state_(state) {}

void AppInfoTipTrigger::toggleTip() {
    state_.toggle(tipID_, std::string(placeholder), anchor_());
    if (isOpen()) resolve();
}

void AppInfoTipTrigger::resolve() {
    // The description goes to the tip, not to this row: a row rebuilt while its tip is open
    // still gets its tip filled.
    environment_.background([name = processName_, describe = environment_.describe,
                             main = environment_.main, state = state_.liveness(), id = tipID_] {
        std::string description = describe(name);
        // An empty description leaves the placeholder.
        if (description.empty()) return;
        main([state, id, description = std::move(description)] {
            const auto alive = state.lock();
            if (alive && (*alive)->isOpen(id)) (*alive)->text.set(description);
        });
    });
}

}  // namespace pelmox
