/*
 * Reads the server state for the wizard, preferring the environment's own reader to the active
 * server, and joins it with the switch and current port into one status line.
 */
#include "ViewModels/MCPSetupWizard/MCPSetupWizardEnvironment.h"

namespace pelmox {

std::optional<MCPServer::Snapshot> serverSnapshot(const MCPSetupWizardEnvironment& environment) {
    if (environment.server) return environment.server();
    const MCPServer* server = MCPServer::active();
    if (!server) return std::nullopt;
    return server->snapshot();
}

MCPServerStatus serverStatus(const MCPSetupWizardEnvironment& environment, bool on) {
    return MCPServerStatus::of(on, serverSnapshot(environment), MCPServer::currentPort(environment.defaults));
}

}  // namespace pelmox
