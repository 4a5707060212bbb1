#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/JSONCoding.h"
#include "Models/Settings/TopOffRule.h"
#include "Services/MCP/JSONValue.h"

namespace pelmox {

// Reads the members of a tool's `arguments`. A member of another JSON type counts as absent,
// as does every member of arguments that are not an object; extra members are ignored.
namespace MCPToolArguments {

std::optional<std::string> string(const JSONValue& arguments, std::string_view key);
// A JSON number cut toward zero (80.9 gives 80, -0.5 gives 0); absent outside the signed 64-bit
// range. A string of digits is not a number.
std::optional<std::int64_t> integer(const JSONValue& arguments, std::string_view key);
// JSON true or false only; 1 and "true" are absent.
std::optional<bool> boolean(const JSONValue& arguments, std::string_view key);
const JSONValue::Array* array(const JSONValue& arguments, std::string_view key);

// The smart top-off rules of a `rules` array, in their stored JSON form, each checked as the
// settings reader checks it; or the reason the first bad rule fails, naming its key and index
// ("missing key `label` at `Index 1`").
std::variant<std::vector<TopOffRule>, std::string> decodeRules(const JSONValue::Array& rules);

// The reason of a decoding error, with the path it failed at.
std::string decodingFailureDetail(const DecodingError& error);

}  // namespace MCPToolArguments
}  // namespace pelmox
