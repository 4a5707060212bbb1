#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmox {

// The JSON of an assistant's configuration file, read and written back as it stood: members in
// the file's order, and every number as it was written (an integer wider than 64 bits, 1.50,
// 1e3), since the file is the assistant's and Pelmox only adds or removes its own entry.
namespace ConfigJSONText {

using Json = nlohmann::ordered_json;

// The document when `bytes` hold one JSON object, an empty text counting as an empty object.
// A number that is not a plain 64-bit integer is kept as its text. No value for anything else:
// invalid JSON or UTF-8, another top-level value, nesting deeper than 512 levels. A member name
// that repeats within one object keeps only its last value in the document (as readers of the
// file take it); `repeatedMember`, when given, gets the first such name, or stays empty.
std::optional<Json> parseObject(std::string_view bytes, std::string* repeatedMember = nullptr);

// Pretty-printed with an indent of two spaces and "/" left as it is, numbers as they were read.
// Throws nlohmann::json::exception when a text is not valid UTF-8.
std::string pretty(const Json& document);

}  // namespace ConfigJSONText
}  // namespace pelmox
