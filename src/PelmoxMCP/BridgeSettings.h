#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "PelmoxMCP/EndpointURL.h"
#include "Platform/Files/Paths.h"

namespace pelmox {

// The values the bridge reads from the endpoint and token files (and the environment): at start,
// and again whenever a post suggests that the application has started, moved to another port or
// renewed its token since (EndpointRelay).
struct BridgeSettings {
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};

    std::optional<EndpointURL> endpoint = EndpointURL::defaultEndpoint();  // none: no endpoint file
    std::optional<std::string> authToken;
    std::chrono::milliseconds requestTimeout = kRequestTimeout;

    // Reads both files under `paths` and the timeout variable through `getenv`.
    static BridgeSettings load(const Paths& paths, const Paths::Lookup& getenv);
};

// The first non-empty line of the endpoint file, trimmed, when it is an acceptable loopback URL
// (EndpointURL::parse); otherwise the default endpoint. A file that is unreadable or not UTF-8
// gives the default. No file gives no endpoint: Pelmox writes it whenever its MCP server
// listens, so without it nothing of this user listens, and whatever answers on the default port
// is somebody else's.
std::optional<EndpointURL> resolveEndpoint(const Paths& paths);

// The token file's contents trimmed of spaces and line breaks. No value when the file is
// missing, unreadable or not UTF-8, when nothing is left, or when what is left holds a control
// character or a space (such a value could not be sent as one header line).
std::optional<std::string> resolveToken(const Paths& paths);

// One deadline covers connect, send and receive of each request: 30 s. Tests shorten it with
// PELMOX_MCP_TIMEOUT_MS (a decimal count of milliseconds from 1 to 30000); any other value, or
// none, gives 30 s. It can only shorten the deadline, never lift it.
std::chrono::milliseconds resolveRequestTimeout(const Paths::Lookup& getenv);

}  // namespace pelmox
