/*
 * Converts JSON-RPC requests between text, JSON tree and record: decode parses and hands the tree
 * to fromJSON, and encoded writes the record back.
 */
#include "Services/MCP/JSONRPCRequest.h"

namespace pelmox {
namespace {

// Folds a missing member and a null one into no value; otherwise returns a copy that does not
// depend on the parsed tree.
std::optional<JSONValue> presentMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object[key];
    if (member == nullptr || member->isNull()) return std::nullopt;
    return *member;
}

}  // namespace

std::optional<JSONRPCRequest> JSONRPCRequest::fromJSON(const JSONValue& value) {
    if (value.asObject() == nullptr) return std::nullopt;
    const JSONValue* jsonrpc = value["jsonrpc"];
    const JSONValue* method = value["method"];
    if (jsonrpc == nullptr || jsonrpc->asString() == nullptr) return std::nullopt;
    if (method == nullptr || method->asString() == nullptr) return std::nullopt;
    // The initializers follow the order in which the struct declares its fields, with id before
    // method.
    return JSONRPCRequest{*jsonrpc->asString(), presentMember(value, "id"), *method->asString(),
                          presentMember(value, "params")};
}

std::optional<JSONRPCRequest> JSONRPCRequest::decode(std::string_view text) {
    auto value = JSONValue::decode(text);
    if (!value) return std::nullopt;
    return fromJSON(*value);
}

std::optional<std::string> JSONRPCRequest::encoded() const {
    std::string out = "{\"jsonrpc\":";
    appendJSONString(out, jsonrpc);
    if (id) {
        out += ",\"id\":";
        // The partly written text is local, so a failure here drops it and the caller never sees a
        // truncated message.
        if (!id->encode(out)) return std::nullopt;
    }
    out += ",\"method\":";
    appendJSONString(out, method);
    if (params) {
        out += ",\"params\":";
        if (!params->encode(out)) return std::nullopt;
    }
    out += '}';
    return out;
}

}  // namespace pelmox
