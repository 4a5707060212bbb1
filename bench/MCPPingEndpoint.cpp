/*
 * Starts one in-process MCP endpoint for all benchmark threads: the first caller launches it, and
 * concurrent callers wait in the static's initialisation until the port is known.
 */
#include "MCPPingEndpoint.h"

#include <future>
#include <string>

#include "Services/MCP/MCPHTTPTransport.h"

namespace pelmox {

std::uint16_t pingEndpointPort() {
    static std::uint16_t port = [] {
        static MCPHTTPTransport transport([](JSONRPCRequest request, MCPHTTPTransport::Reply reply) {
            reply(JSONRPCResponse::success(request.id, JSONValue::object({})));
        });
        std::promise<std::uint16_t> listening;
        transport.setRequiredToken(std::string(kBenchToken));
        // Set before start(0), where the system picks the port: get() below blocks until this
        // callback delivers the number.
        transport.setOnListening([&](std::uint16_t bound) { listening.set_value(bound); });
        transport.start(0);
        return listening.get_future().get();
    }();
    return port;
}

}  // namespace pelmox
