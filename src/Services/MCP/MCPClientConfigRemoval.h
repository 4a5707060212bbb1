#pragma once

#include <string>
#include <vector>

#include "Services/Lifecycle/UninstallService.h"
#include "Services/MCP/MCPClientConfigurator.h"

namespace pelmox {

// Uninstalling through the assistant configuration writer: takes Pelmox's entry out of every
// assistant's file and names the assistants whose file changed, in client order. Never throws.
class MCPClientConfigRemoval final : public AssistantConfigRemoval {
public:
    explicit MCPClientConfigRemoval(MCPClientConfigurator configurator) : configurator_(std::move(configurator)) {}

    std::vector<std::string> removeAllClientConfigs() override;

private:
    MCPClientConfigurator configurator_;
};

}  // namespace pelmox
