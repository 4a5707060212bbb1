#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Services/MCP/MCPServer.h"

namespace pelmox {

// The one-line status of the MCP server that the settings pane and the set-up wizard show:
// "Stopped", "Starting…", "Running on 127.0.0.1:<port>" or "Failed to start: <why>". A
// listening server wins over a stored start error; no server while the switch is on reads as
// starting. Only the running state colours the dot.
struct MCPServerStatus {
    std::string text;
    bool running = false;

    bool operator==(const MCPServerStatus&) const = default;

    // `switchOn`: the screen's copy of the server switch; `server`: the live server's state,
    // none when no server exists; `port`: the preferred port as stored.
    static MCPServerStatus of(bool switchOn, const std::optional<MCPServer::Snapshot>& server, std::uint16_t port);
};

}  // namespace pelmox
