#pragma once

#include <memory>

#include "Platform/ExternalDisplayProbe.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's external display: "system.externalDisplayConnected" of its machine file,
// as the Mac last read or changed it (it looks at the file every second while it is watched).
// Asking costs a copy of the "system" member only and never touches the file or the battery, so
// the display watcher may ask every second on the clock's thread.
class SimulatedExternalDisplay final : public ExternalDisplayProbe {
public:
    explicit SimulatedExternalDisplay(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

    bool hasExternalDisplay() const override { return mac_->systemState().externalDisplayConnected; }

private:
    std::shared_ptr<SimulatedMac> mac_;
};

}  // namespace pelmox
