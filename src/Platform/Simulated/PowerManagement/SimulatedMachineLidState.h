#pragma once

#include <memory>
#include <optional>

#include "Platform/PowerManagement/LidState.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's lid: closed while the machine file's "system.lidClosed" is true. Every
// question reads the machine afresh, so an edit of the file counts at once. Thread-safe.
class SimulatedMachineLidState final : public LidState {
  public:
    explicit SimulatedMachineLidState(std::shared_ptr<SimulatedMac> mac);

    // Always has a value: the simulated Mac is a laptop.
    std::optional<bool> clamshellClosed() const override;

  private:
    const std::shared_ptr<SimulatedMac> mac_;
};

}  // namespace pelmox
