/*
 * Keeps the lid value behind one mutex, so one thread can set it while another asks.
 */
#include "Platform/Simulated/PowerManagement/SimulatedLidState.h"

namespace pelmox {

std::optional<bool> SimulatedLidState::clamshellClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void SimulatedLidState::set(std::optional<bool> closed) {
    std::lock_guard lock(mutex_);
    closed_ = closed;
}

}  // namespace pelmox
