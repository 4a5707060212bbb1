#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Services/MCP/JSONValue.h"

namespace pelmox {

// One JSON-RPC 2.0 message as a client sends it. An "id" or "params" that is absent or JSON null
// is held as no value, so a request with "id": null is a notification.
struct JSONRPCRequest {
    std::string jsonrpc;
    std::optional<JSONValue> id;
    std::string method;
    std::optional<JSONValue> params;

    bool operator==(const JSONRPCRequest& other) const = default;

    // Requires an object with string members "jsonrpc" (any version text) and "method"; other
    // members are ignored. No value otherwise (a batch array included).
    static std::optional<JSONRPCRequest> fromJSON(const JSONValue& value);
    // `fromJSON` of one JSON text; no value when the text is not valid JSON.
    static std::optional<JSONRPCRequest> decode(std::string_view text);

    // An id the server may answer with: a string or a number. A boolean, an object or an array
    // is refused with "Invalid Request" rather than echoed.
    static bool isValidID(const JSONValue& id) { return id.asString() != nullptr || id.asNumber() != nullptr; }

    // Compact JSON in member order, leaving out absent members; no value when a number inside
    // is not finite.
    std::optional<std::string> encoded() const;
};

}  // namespace pelmox
