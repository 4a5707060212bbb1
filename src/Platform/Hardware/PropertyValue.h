#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelmox {

class PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDictionary = std::map<std::string, PropertyValue, std::less<>>;
using PropertyBytes = std::vector<std::uint8_t>;

// A value of a platform property tree (registry entries, power-source descriptions, profiler
// reports). The kinds are kept strictly apart: asking for an integer when the value is a double
// or a string gives no value, so readers treat a wrongly typed property as missing.
class PropertyValue {
public:
    using Storage = std::variant<std::int64_t, bool, double, std::string, PropertyBytes,
                                 PropertyArray, PropertyDictionary>;

    PropertyValue() : storage_(PropertyDictionary{}) {}
    PropertyValue(std::int64_t v) : storage_(v) {}
    PropertyValue(int v) : storage_(static_cast<std::int64_t>(v)) {}
    PropertyValue(bool v) : storage_(v) {}
    PropertyValue(double v) : storage_(v) {}
    PropertyValue(std::string v) : storage_(std::move(v)) {}
    PropertyValue(const char* v) : storage_(std::string(v)) {}
    PropertyValue(PropertyBytes v) : storage_(std::move(v)) {}
    PropertyValue(PropertyArray v) : storage_(std::move(v)) {}
    PropertyValue(PropertyDictionary v) : storage_(std::move(v)) {}

    bool isInteger() const { return std::holds_alternative<std::int64_t>(storage_); }
    bool isBool() const { return std::holds_alternative<bool>(storage_); }
    bool isDouble() const { return std::holds_alternative<double>(storage_); }
    bool isString() const { return std::holds_alternative<std::string>(storage_); }
    bool isBytes() const { return std::holds_alternative<PropertyBytes>(storage_); }
    bool isArray() const { return std::holds_alternative<PropertyArray>(storage_); }
    bool isDictionary() const { return std::holds_alternative<PropertyDictionary>(storage_); }

    std::optional<std::int64_t> integer() const;
    std::optional<bool> boolean() const;
    std::optional<double> real() const;
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const PropertyBytes* bytes() const { return std::get_if<PropertyBytes>(&storage_); }
    const PropertyArray* array() const { return std::get_if<PropertyArray>(&storage_); }
    const PropertyDictionary* dictionary() const { return std::get_if<PropertyDictionary>(&storage_); }
    PropertyDictionary* mutableDictionary() { return std::get_if<PropertyDictionary>(&storage_); }
    PropertyArray* mutableArray() { return std::get_if<PropertyArray>(&storage_); }

    const Storage& storage() const { return storage_; }
    bool operator==(const PropertyValue& other) const = default;

    // JSON form: integers, booleans, doubles (always with a fraction or exponent), strings,
    // arrays and objects map directly; bytes become {"$bytes": "<hex>"}.
    nlohmann::json toJson() const;
    // The inverse of toJson(); JSON numbers without a fraction become integers. Null becomes an
    // empty dictionary.
    static PropertyValue fromJson(const nlohmann::json& json);

private:
    Storage storage_;
};

// Typed look-ups in a dictionary: no value when the key is missing or holds another kind.
const PropertyValue* findProperty(const PropertyDictionary& dict, std::string_view key);
std::optional<std::int64_t> integerProperty(const PropertyDictionary& dict, std::string_view key);
std::optional<bool> boolProperty(const PropertyDictionary& dict, std::string_view key);
std::optional<double> doubleProperty(const PropertyDictionary& dict, std::string_view key);
std::optional<std::string> stringProperty(const PropertyDictionary& dict, std::string_view key);
const PropertyDictionary* dictionaryProperty(const PropertyDictionary& dict, std::string_view key);
const PropertyArray* arrayProperty(const PropertyDictionary& dict, std::string_view key);
const PropertyBytes* bytesProperty(const PropertyDictionary& dict, std::string_view key);

}  // namespace pelmox
