/*
 * Answers from the machine's current reading on each call and keeps no lid value of its own.
 */
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"

namespace pelmox {

SimulatedMachineLidState::SimulatedMachineLidState(std::shared_ptr<SimulatedMac> mac)
    : mac_(std::move(mac)) {}

std::optional<bool> SimulatedMachineLidState::clamshellClosed() const {
    return mac_->current()->machine.system.lidClosed;
}

}  // namespace pelmox
