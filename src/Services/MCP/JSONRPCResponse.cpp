/*
 * Builds JSON-RPC responses and converts them to and from text. Decoding goes through the JSON
 * tree to fromJSON, which takes null members as absent, while encoded writes whatever optional is
 * set, even if it holds a null; such a member is therefore lost when the text is read back.
 */
#include "Services/MCP/JSONRPCResponse.h"

namespace pelmox {
namespace {

// The returned pointer refers into `object`, so it must be used while that tree lives; fromJSON
// copies from it at once.
const JSONValue* presentResponseMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object[key];
    if (member == nullptr || member->isNull()) return nullptr;
    return member;
}

}  // namespace

JSONRPCResponse JSONRPCResponse::success(std::optional<JSONValue> id, JSONValue result) {
    return {"2.0", std::move(id), std::move(result), std::nullopt};
}

JSONRPCResponse JSONRPCResponse::failure(std::optional<JSONValue> id, JSONRPCErrorObject error) {
    return {"2.0", std::move(id), std::nullopt, std::move(error)};
}

std::optional<JSONRPCResponse> JSONRPCResponse::fromJSON(const JSONValue& value) {
    if (value.asObject() == nullptr) return std::nullopt;
    const JSONValue* jsonrpc = value["jsonrpc"];
    if (jsonrpc == nullptr || jsonrpc->asString() == nullptr) return std::nullopt;

    // Neither a result nor an error is required below, and both may be set, so callers have to
    // look at each.
    JSONRPCResponse response{*jsonrpc->asString(), std::nullopt, std::nullopt, std::nullopt};
    if (const JSONValue* id = presentResponseMember(value, "id")) response.id = *id;
    if (const JSONValue* result = presentResponseMember(value, "result")) response.result = *result;
    if (const JSONValue* error = presentResponseMember(value, "error")) {
        response.error = JSONRPCErrorObject::fromJSON(*error);
        // A malformed error refuses the whole response; otherwise a failed call could be read as
        // one without an error.
        if (!response.error) return std::nullopt;
    }
    return response;
}

std::optional<JSONRPCResponse> JSONRPCResponse::decode(std::string_view text) {
    auto value = JSONValue::decode(text);
    if (!value) return std::nullopt;
    return fromJSON(*value);
}

std::optional<std::string> JSONRPCResponse::encoded() const {
    std::string out = "{\"jsonrpc\":";
    appendJSONString(out, jsonrpc);
    if (id) {
        out += ",\"id\":";
        if (!id->encode(out)) return std::nullopt;
    }
    if (result) {
        out += ",\"result\":";
        if (!result->encode(out)) return std::nullopt;
    }
    if (error) {
        out += ",\"error\":";
        if (!error->encode(out)) return std::nullopt;
    }
    out += '}';
    return out;
}

}  // namespace pelmox
