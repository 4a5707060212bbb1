/*
 * Turns repeated hold and release calls into at most one outstanding retainActive on the shared
 * gate, so that each retain is matched by one releaseActive, at the latest in the destructor.
 */
#include "Services/ChargeLimit/ChargeGateActivation.h"

#include "Services/ChargeLimit/ChargeGateReaderObservable.h"

namespace pelmox {

ChargeGateActivation::ChargeGateActivation(std::shared_ptr<ChargeGateReaderObservable> gate)
    : gate_(std::move(gate)) {}

ChargeGateActivation::~ChargeGateActivation() { release(); }

void ChargeGateActivation::hold() {
    if (held_) return;
    held_ = true;
    gate_->retainActive();
}

void ChargeGateActivation::release() {
    if (!held_) return;
    held_ = false;
    gate_->releaseActive();
}

}  // namespace pelmox
