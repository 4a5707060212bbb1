/*
 * Builds, reads and writes JSON-RPC error objects; reading checks the type of each required member
 * before using it, and writing appends to the caller's buffer.
 */
#include "Services/MCP/JSONRPCErrorObject.h"

#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {

JSONRPCErrorObject JSONRPCErrorObject::invalidParams(std::string_view detail) {
    return {-32602, "Invalid params: " + std::string(detail), std::nullopt};
}

JSONRPCErrorObject JSONRPCErrorObject::methodNotFound(std::string_view method) {
    return {-32601, "Method not found: " + std::string(method), std::nullopt};
}

std::optional<JSONRPCErrorObject> JSONRPCErrorObject::fromJSON(const JSONValue& value) {
    if (value.asObject() == nullptr) return std::nullopt;
    const JSONValue* code = value["code"];
    const JSONValue* message = value["message"];
    if (code == nullptr || code->asNumber() == nullptr) return std::nullopt;
    if (message == nullptr || message->asString() == nullptr) return std::nullopt;
    const double number = *code->asNumber();
    // Refuses fractions such as 1.5, and NaN, which is unequal even to itself.
    if (number != std::trunc(number)) return std::nullopt;
    // A huge whole number such as 1e300 passes the test above, so the range check has to happen in
    // this conversion.
    const auto whole = truncatedInteger<std::int64_t>(number);
    if (!whole) return std::nullopt;

    JSONRPCErrorObject error{*whole, *message->asString(), std::nullopt};
    if (const JSONValue* data = value["data"]; data != nullptr && !data->isNull()) error.data = *data;
    return error;
}

bool JSONRPCErrorObject::encode(std::string& out) const {
    out += "{\"code\":";
    out += std::to_string(code);
    out += ",\"message\":";
    appendJSONString(out, message);
    if (data) {
        out += ",\"data\":";
        // On failure the text up to "data": stays in `out`, so the caller must discard the buffer.
        if (!data->encode(out)) return false;
    }
    out += '}';
    return true;
}

}  // namespace pelmox
