#pragma once

#include <memory>

#include "Platform/ExternalDisplayProbe.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's external display: "system.externalDisplayConnected" of its machine file.
class SimulatedExternalDisplay final : public ExternalDisplayProbe {
public:
    explicit SimulatedExternalDisplay(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

    bool hasExternalDisplay() const override { return mac_->current()->machine.system.externalDisplayConnected; }

private:
    std::shared_ptr<SimulatedMac> mac_;
};

}  // namespace pelmox
