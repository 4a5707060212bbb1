/*
 * Stamps limit commits and gate changes with the monotonic clock; the pill is worked out from
 * those stamps and the feed's facts each time it is asked for. Both stamping paths end in
 * armWindowTimer, so the stamp must be written before that call. The feed's own changes are passed
 * on through the same signal the deadline uses.
 */
#include "ViewModels/Popover/ChargeLimitSectionController.h"

namespace pelmox {

ChargeLimitSectionController::ChargeLimitSectionController(Sources sources)
    : feed_(std::move(sources)), self_(std::make_shared<ChargeLimitSectionController*>(this)) {
    gateChanged_ =
        feed_.gateChanged.connect([this](ChargeGateState previous, ChargeGateState) { gateChanged(previous); });
    changed_ = feed_.changed.connect([this] { notify(); });
}

ChargeLimitSectionController::~ChargeLimitSectionController() {
    changed_.reset();
    gateChanged_.reset();
}

ChargeLimitPill ChargeLimitSectionController::pill() const {
    return ChargeLimitPill::from(facts(), stamps_, feed_.clock().monotonicNow());
}

void ChargeLimitSectionController::gateChanged(ChargeGateState previous) {
    // The first answer after the gate was unknown (the reader only polls while the gate is on
    // screen) tells what the gate already did, not that it just moved.
    if (previous != ChargeGateState::unknown) stamps_.gateChangedAt = feed_.clock().monotonicNow();
    armWindowTimer();
}

void ChargeLimitSectionController::chargeLimitCommitted() {
    stamps_.commitAt = feed_.clock().monotonicNow();
    armWindowTimer();
    notify();
}

void ChargeLimitSectionController::armWindowTimer() {
    Clock& clock = feed_.clock();
    const auto end = stamps_.nextWindowEnd(clock.monotonicNow());
    // Raised even when no window is open, so a deadline scheduled earlier finds another number and
    // does nothing.
    const std::uint64_t generation = ++timerGeneration_;
    if (!end) return;
    clock.callAt(*end, [queue = feed_.sources().mainQueue, weak = std::weak_ptr(self_), generation] {
        queue->post([weak, generation] {
            // Fails once the controller is gone, which makes a late deadline harmless.
            const auto self = weak.lock();
            if (!self || (**self).timerGeneration_ != generation) return;
            (**self).armWindowTimer();
            (**self).notify();
        });
    });
}

}  // namespace pelmox
