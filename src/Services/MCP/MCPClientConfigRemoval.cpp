/*
 * Delegates the removal to the configurator and turns the clients it reports as changed into
 * display names.
 */
#include "Services/MCP/MCPClientConfigRemoval.h"

namespace pelmox {

std::vector<std::string> MCPClientConfigRemoval::removeAllClientConfigs() {
    std::vector<std::string> names;
    for (const auto client : configurator_.removeAllClientConfigs()) {
        names.emplace_back(MCPClientConfigurator::displayName(client));
    }
    return names;
}

}  // namespace pelmox
