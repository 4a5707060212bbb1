#pragma once

#include <memory>

#include "Platform/Desktop/AppLocator.h"
#include "Platform/Simulated/Desktop/SimulatedWorkspace.h"

namespace pelmox {

// The applications of the simulated Mac's workspace ("workspace.applications"); a file exists
// when "workspace.files" lists it or when it really exists on this machine.
class SimulatedAppLocator final : public AppLocator {
public:
    explicit SimulatedAppLocator(std::shared_ptr<SimulatedMac> mac) : workspace_(std::move(mac)) {}

    std::optional<std::string> applicationLocation(std::string_view bundleID) const override;
    bool fileExists(const std::string& path) const override;

private:
    SimulatedWorkspaceReader workspace_;
};

}  // namespace pelmox
