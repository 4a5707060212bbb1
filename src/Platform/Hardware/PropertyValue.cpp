/*
 * Gives typed access to a property tree and converts it to and from JSON. The accessors test which
 * alternative the variant holds and do not convert, and the dictionary look-ups build on them
 * through findProperty(), so a missing key and a wrong kind look the same to a caller. Both JSON
 * conversions recurse through arrays and dictionaries; since JSON has no bytes, these travel as an
 * object with the single key "$bytes".
 */
#include "Platform/Hardware/PropertyValue.h"

#include <nlohmann/json.hpp>

#include "Platform/Values/Hex.h"

namespace pelmox {

// Strict by kind: a stored 5.0 or "5" gives no value here.
std::optional<std::int64_t> PropertyValue::integer() const {
    if (auto* v = std::get_if<std::int64_t>(&storage_)) return *v;
    return std::nullopt;
}

std::optional<bool> PropertyValue::boolean() const {
    if (auto* v = std::get_if<bool>(&storage_)) return *v;
    return std::nullopt;
}

std::optional<double> PropertyValue::real() const {
    if (auto* v = std::get_if<double>(&storage_)) return *v;
    return std::nullopt;
}

nlohmann::json PropertyValue::toJson() const {
    // One overload for each alternative of the storage, so a new kind does not compile until it is
    // given a JSON form.
    struct Visitor {
        nlohmann::json operator()(std::int64_t v) const { return v; }
        nlohmann::json operator()(bool v) const { return v; }
        nlohmann::json operator()(double v) const { return v; }
        nlohmann::json operator()(const std::string& v) const { return v; }
        nlohmann::json operator()(const PropertyBytes& v) const { return {{"$bytes", hexString(v)}}; }
        nlohmann::json operator()(const PropertyArray& v) const {
            // Made an array explicitly, because a default json is null and an empty list would
            // come out as null.
            nlohmann::json out = nlohmann::json::array();
            for (const auto& item : v) out.push_back(item.toJson());
            return out;
        }
        nlohmann::json operator()(const PropertyDictionary& v) const {
            nlohmann::json out = nlohmann::json::object();
            for (const auto& [key, item] : v) out[key] = item.toJson();
            return out;
        }
    };
    return std::visit(Visitor{}, storage_);
}

PropertyValue PropertyValue::fromJson(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::boolean: return json.get<bool>();
        case nlohmann::json::value_t::number_integer: return json.get<std::int64_t>();
        case nlohmann::json::value_t::number_unsigned: {
            const auto value = json.get<std::uint64_t>();
            // The JSON parser reports non-negative integers as unsigned, so ordinary numbers pass
            // here too. 5 becomes an integer; 9223372036854775808, one above INT64_MAX, becomes a
            // double and loses exactness for large odd values.
            if (value > static_cast<std::uint64_t>(INT64_MAX)) return static_cast<double>(value);
            return static_cast<std::int64_t>(value);
        }
        case nlohmann::json::value_t::number_float: return json.get<double>();
        case nlohmann::json::value_t::string: return json.get<std::string>();
        case nlohmann::json::value_t::array: {
            PropertyArray items;
            items.reserve(json.size());
            for (const auto& item : json) items.push_back(fromJson(item));
            return items;
        }
        case nlohmann::json::value_t::object: {
            // Only an object with "$bytes" as its sole key can stand for bytes. If the string is
            // not valid hex, control falls through and the object is kept as a dictionary.
            if (json.size() == 1 && json.contains("$bytes") && json["$bytes"].is_string()) {
                if (auto bytes = bytesFromHex(json["$bytes"].get<std::string>())) return *bytes;
            }
            PropertyDictionary dict;
            for (const auto& [key, item] : json.items()) dict.emplace(key, fromJson(item));
            return dict;
        }
        default: return PropertyDictionary{};
    }
}

// The map's transparent comparison lets `key` be looked up without building a string. The pointer
// refers into `dict` and ends with that entry.
const PropertyValue* findProperty(const PropertyDictionary& dict, std::string_view key) {
    auto found = dict.find(key);
    return found == dict.end() ? nullptr : &found->second;
}

std::optional<std::int64_t> integerProperty(const PropertyDictionary& dict, std::string_view key) {
    auto* value = findProperty(dict, key);
    return value ? value->integer() : std::nullopt;
}

std::optional<bool> boolProperty(const PropertyDictionary& dict, std::string_view key) {
    auto* value = findProperty(dict, key);
    return value ? value->boolean() : std::nullopt;
}

// An integer is not widened: a reader that accepts both kinds must also ask integerProperty().
std::optional<double> doubleProperty(const PropertyDictionary& dict, std::string_view key) {
    auto* value = findProperty(dict, key);
    return value ? value->real() : std::nullopt;
}

// Returns a copy, so the result may outlive `dict`, unlike the pointers from the container and
// bytes look-ups.
std::optional<std::string> stringProperty(const PropertyDictionary& dict, std::string_view key) {
    auto* value = findProperty(dict, key);
    if (value == nullptr || value->string() == nullptr) return std::nullopt;
    return *value->string();
}

// Null covers both a missing key and another kind; an empty dictionary still gives a pointer.
const PropertyDictionary* dictionaryProperty(const PropertyDictionary& dict, std::string_view key) {
    auto* value = findProperty(dict, key);
    return value ? value->dictionary() : nullptr;
}

const PropertyArray* arrayProperty(const PropertyDictionary& dict, std::string_view key) {
    auto* value = findProperty(dict, key);
    return value ? value->array() : nullptr;
}

const PropertyBytes* bytesProperty(const PropertyDictionary& dict, std::string_view key) {
    auto* value = findProperty(dict, key);
    return value ? value->bytes() : nullptr;
}

}  // namespace pelmox
