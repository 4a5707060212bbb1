#pragma once

#include <memory>

#include "Platform/Desktop/SystemPreferences.h"
#include "Platform/Simulated/Desktop/SimulatedWorkspace.h"

namespace pelmox {

// The preferences of the simulated Mac's workspace ("workspace.preferences" of the machine
// file), read afresh on every call so edits apply at once.
class SimulatedSystemPreferences final : public SystemPreferences {
public:
    explicit SimulatedSystemPreferences(std::shared_ptr<SimulatedMac> mac) : workspace_(std::move(mac)) {}

    std::optional<PropertyValue> value(std::string_view domain, std::string_view key) const override;

private:
    SimulatedWorkspaceReader workspace_;
};

}  // namespace pelmox
