#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Services/MCP/JSONRPCErrorObject.h"
#include "Services/MCP/JSONValue.h"

namespace pelmox {

// One JSON-RPC 2.0 answer. A success carries `result`, a failure `error`; the record does not
// enforce that, its builders do. An `id` holding JSONValue null is present and written as null.
struct JSONRPCResponse {
    std::string jsonrpc = "2.0";
    std::optional<JSONValue> id;
    std::optional<JSONValue> result;
    std::optional<JSONRPCErrorObject> error;

    static JSONRPCResponse success(std::optional<JSONValue> id, JSONValue result);
    static JSONRPCResponse failure(std::optional<JSONValue> id, JSONRPCErrorObject error);

    bool operator==(const JSONRPCResponse& other) const = default;

    // Requires an object with a string "jsonrpc"; "id", "result" and "error" absent or null read
    // as none, and a present "error" must be a valid error object. No value otherwise.
    static std::optional<JSONRPCResponse> fromJSON(const JSONValue& value);
    static std::optional<JSONRPCResponse> decode(std::string_view text);

    // Compact JSON: "jsonrpc", then "id", "result" and "error" each only when present. No value
    // when a number inside is not finite.
    std::optional<std::string> encoded() const;
};

}  // namespace pelmox
