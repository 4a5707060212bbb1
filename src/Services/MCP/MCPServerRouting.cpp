/*
 * Answers one JSON-RPC request with one reply. A request without an id gets an empty reply,
 * initialize, tools/list and ping are answered on the spot, and tools/call goes to the registry,
 * which reports back through a callback. That callback logs the outcome and then passes the
 * response on, so a tool call may finish after route has returned.
 */
#include "Services/MCP/LogEscaping.h"
#include "Services/MCP/MCPMethod.h"
#include "Services/MCP/MCPServer.h"

#ifndef PELMOX_VERSION
#define PELMOX_VERSION "0"
#endif

namespace pelmox {
namespace {

const Logger& routingLog() {
    static const Logger& log = Logger::lasting("com.pelmox.app", "mcp");
    return log;
}

// The name is the client's text, so it is cut to a bounded length and escaped before it is logged.
// Of an error only the code is written, not its message.
void logToolCall(const std::string& name, const JSONRPCResponse& response) {
    if (response.error) {
        routingLog().notice("tools/call {} \u2192 error {}", escapedForLog(boundedForEcho(name)),
                            response.error->code);
    } else {
        routingLog().notice("tools/call {} \u2192 ok", escapedForLog(boundedForEcho(name)));
    }
}

}  // namespace

JSONValue MCPServer::initializeResult() {
    return JSONValue::object({
        {"protocolVersion", "2025-06-18"},
        {"serverInfo", JSONValue::object({{"name", "pelmox"}, {"version", PELMOX_VERSION}})},
        {"capabilities", JSONValue::object({{"tools", JSONValue(JSONValue::Object{})}})},
    });
}

void MCPServer::route(const JSONRPCRequest& request, MCPToolRegistry& registry,
                      MCPHTTPTransport::Reply reply) {
    // A notification is never executed and gets no answer.
    if (!request.id) return reply(std::nullopt);
    const auto& id = request.id;
    const auto method = mcpMethodFromRawValue(request.method);
    if (!method) return reply(JSONRPCResponse::failure(id, JSONRPCErrorObject::methodNotFound(boundedForEcho(request.method))));
    switch (*method) {
        case MCPMethod::initialize: return reply(JSONRPCResponse::success(id, initializeResult()));
        case MCPMethod::toolsList: return reply(JSONRPCResponse::success(id, registry.toolsList()));
        case MCPMethod::ping: return reply(JSONRPCResponse::success(id, JSONValue(JSONValue::Object{})));
        case MCPMethod::toolsCall: break;
    }
    // Absent params, an absent `name` and a `name` that is not a string, such as 5, all end in the
    // same invalid-params error.
    const JSONValue* name = request.params ? (*request.params)["name"] : nullptr;
    if (name == nullptr || name->asString() == nullptr) {
        return reply(JSONRPCResponse::failure(
            id, JSONRPCErrorObject::invalidParams("`name` is required for tools/call.")));
    }
    std::optional<JSONValue> arguments;
    if (const JSONValue* member = (*request.params)["arguments"]) arguments = *member;
    // A copy rather than a pointer into the request, because the callback below keeps it and may
    // run after this call has returned.
    const std::string toolName = *name->asString();
    registry.callTool(toolName, arguments, id, [toolName, reply = std::move(reply)](JSONRPCResponse response) {
        logToolCall(toolName, response);
        reply(std::move(response));
    });
}

}  // namespace pelmox
