#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelmox {

// The untyped JSON tree of every MCP payload. Six cases; every number is a double, so an
// integer above 2^53 in magnitude loses precision. A plain value: copyable, comparable, no
// shared state, safe to hand between threads.
class JSONValue {
public:
    enum class Kind { object, array, string, number, boolean, null };

    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;
    using Member = std::pair<std::string, JSONValue>;

    // Nesting deeper than this fails to decode, so hostile input cannot exhaust the stack.
    static constexpr std::size_t maxDecodeDepth = 512;

    JSONValue() : value_(nullptr) {}
    JSONValue(std::nullptr_t) : value_(nullptr) {}
    JSONValue(bool value) : value_(value) {}
    JSONValue(double value) : value_(value) {}
    JSONValue(float value) : value_(static_cast<double>(value)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    JSONValue(I value) : value_(static_cast<double>(value)) {}
    JSONValue(char value) : value_(std::string(1, value)) {}
    JSONValue(const char* value) : value_(std::string(value)) {}
    JSONValue(std::string_view value) : value_(std::string(value)) {}
    JSONValue(std::string value) : value_(std::move(value)) {}
    JSONValue(Array value) : value_(std::move(value)) {}
    JSONValue(Object value) : value_(std::move(value)) {}

    // Literal forms: `JSONValue::array({1, "two", true})`, `JSONValue::object({{"a", 1}})`.
    // A key that repeats in an object literal keeps its later value.
    static JSONValue array(std::initializer_list<JSONValue> elements);
    static JSONValue object(std::initializer_list<Member> members);

    Kind kind() const;
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }

    // The payload when the value is of that case, else nullptr.
    const bool* asBool() const { return std::get_if<bool>(&value_); }
    const double* asNumber() const { return std::get_if<double>(&value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    const Object* asObject() const { return std::get_if<Object>(&value_); }

    // The member `key` of an object; nullptr when missing or when this is not an object.
    const JSONValue* operator[](std::string_view key) const;

    // Same case and equal payloads; numbers compare as IEEE doubles (NaN equals nothing).
    bool operator==(const JSONValue& other) const { return value_ == other.value_; }

    // Reads exactly one JSON text (surrounding white space allowed). No value for invalid JSON,
    // invalid UTF-8, numbers out of double range, or nesting deeper than `maxDecodeDepth`.
    static std::optional<JSONValue> decode(std::string_view text);

    // How "/" is written: "\/" on the wire of JSON-RPC, as it stands inside tool results.
    enum class Slashes { escaped, plain };

    // Compact JSON: integral numbers without a fraction, "/" written as `slashes` says, invalid
    // UTF-8 in strings replaced by U+FFFD. No value when a number is NaN or infinite.
    std::optional<std::string> encoded(Slashes slashes = Slashes::escaped) const;
    // Appends the compact form to `out`; false (with `out` partly written) on a non-finite number.
    bool encode(std::string& out, Slashes slashes = Slashes::escaped) const;

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value_;
};

// Appends `text` as a JSON string literal, escaped like `JSONValue::encode`.
void appendJSONString(std::string& out, std::string_view text,
                      JSONValue::Slashes slashes = JSONValue::Slashes::escaped);

}  // namespace pelmox
