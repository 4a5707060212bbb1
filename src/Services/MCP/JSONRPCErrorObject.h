#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Services/MCP/JSONValue.h"

namespace pelmox {

// The "error" member of a JSON-RPC 2.0 response: {"code", "message", optional "data"}.
struct JSONRPCErrorObject {
    std::int64_t code = 0;
    std::string message;
    std::optional<JSONValue> data;

    // -32700 "Parse error": the answer to a body that is not a decodable request.
    static const JSONRPCErrorObject parseError;
    // -32600 "Invalid Request": a message whose id is neither a string nor a number, or whose
    // "jsonrpc" is not "2.0".
    static const JSONRPCErrorObject invalidRequest;
    // -32602 "Invalid params: " + detail.
    static JSONRPCErrorObject invalidParams(std::string_view detail);
    // -32601 "Method not found: " + method.
    static JSONRPCErrorObject methodNotFound(std::string_view method);

    bool operator==(const JSONRPCErrorObject& other) const = default;

    // "code" must be a whole number in the signed 64-bit range and "message" a string; "data"
    // absent or null reads as none; other members are ignored. No value otherwise.
    static std::optional<JSONRPCErrorObject> fromJSON(const JSONValue& value);
    // Appends {"code":…,"message":…[,"data":…]}; false when `data` holds a non-finite number.
    bool encode(std::string& out) const;
};

inline const JSONRPCErrorObject JSONRPCErrorObject::parseError{-32700, "Parse error", std::nullopt};
inline const JSONRPCErrorObject JSONRPCErrorObject::invalidRequest{-32600, "Invalid Request", std::nullopt};

// The failure a battery-control operation hands back to the tool dispatcher, which turns it into
// a JSONRPCErrorObject with the same code and message.
struct MCPToolError {
    std::int64_t code = 0;
    std::string message;

    static MCPToolError invalidParams(std::string message) { return {-32602, std::move(message)}; }
    static MCPToolError internalError(std::string message) { return {-32603, std::move(message)}; }

    bool operator==(const MCPToolError& other) const = default;
};

// What a tool hands back: its payload, or the error the client gets as it stands.
using MCPToolOutcome = std::variant<JSONValue, MCPToolError>;

}  // namespace pelmox
