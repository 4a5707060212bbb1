#include "ViewModels/Shared/InfoTipTrigger.h"

#include <utility>

#include "Models/UUID.h"

namespace pelmox {

InfoTipTrigger::InfoTipTrigger(std::string text, AnchorSource anchor, Scheduler schedule,
                               TooltipState& state)
    : text_(std::move(text)), tipID_(UUID::random().uuidString()), anchor_(std::move(anchor)),
      schedule_(std::move(schedule)), state_(state) {}

void InfoTipTrigger::toggleTip() {
    if (std::exchange(hoverShown_, false) && isOpen()) {
        // The click pins the tip that hovering opened: it no longer closes when the pointer
        // leaves. A hover tip something else closed meanwhile opens again with this click.
        return;
    }
    state_.toggle(tipID_, text_, anchor_());
}

void InfoTipTrigger::hoverChanged(bool hovering) {
    cancelHover();
    if (hovering) {
        schedule_(hoverDelay, [self = std::weak_ptr(self_), generation = hoverGeneration_] {
            const auto alive = self.lock();
            if (!alive || (*alive)->hoverGeneration_ != generation) return;
            (*alive)->hoverElapsed();
        });
        return;
    }
    if (std::exchange(hoverShown_, false)) state_.dismiss(tipID_);
}

void InfoTipTrigger::hoverElapsed() {
    // Hovering never replaces an open tip, this one's or another's.
    if (state_.isOpen()) return;
    state_.toggle(tipID_, text_, anchor_());
    hoverShown_ = true;
}

void InfoTipTrigger::disappeared() {
    cancelHover();
    if (std::exchange(hoverShown_, false)) state_.dismiss(tipID_);
}

}  // namespace pelmox
