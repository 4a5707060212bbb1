/*
 * Picks the status text by the first check that holds, so an off switch reads "Stopped" even while
 * a snapshot still says the server listens.
 */
#include "ViewModels/Settings/MCPServerStatus.h"

namespace pelmox {

MCPServerStatus MCPServerStatus::of(bool switchOn, const std::optional<MCPServer::Snapshot>& server,
                                    std::uint16_t port) {
    if (!switchOn) return {"Stopped", false};
    if (server && server->listening) return {"Running on 127.0.0.1:" + std::to_string(port), true};
    if (server && server->lastStartError) return {"Failed to start: " + server->lastStartError->message(), false};
    return {"Starting\u2026", false};
}

}  // namespace pelmox
