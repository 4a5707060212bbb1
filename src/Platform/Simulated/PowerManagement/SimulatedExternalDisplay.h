#pragma once

#include <memory>

#include "Platform/PowerManagement/ExternalDisplayProbe.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's external display: "system.externalDisplayConnected" of its machine file,
// as the Mac last read or changed it (it looks at the file while it is watched).
// Asking costs a copy of the "system" member only and never touches the file or the battery, so
// the display watcher may ask every second on the clock's thread. A Mac that watches its folder
// by its events tells of changes with its machine, so the watcher need not ask unprompted.
class SimulatedExternalDisplay final : public ExternalDisplayProbe {
public:
    explicit SimulatedExternalDisplay(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

    bool hasExternalDisplay() const override { return mac_->systemState().externalDisplayConnected; }

    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange) override {
        if (mac_->watchMode() != SimulatedWatchMode::onEvents) return {};
        return mac_->observeMachineChanges(std::move(onChange));
    }

private:
    std::shared_ptr<SimulatedMac> mac_;
};

}  // namespace pelmox
