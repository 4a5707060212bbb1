#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/UUID.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Why a stored JSON value could not be read. `codingPath` names where it failed
// ("lowPowerRules[2].kind"); `description` is the reason alone. Readers throw it; the settings
// reader catches it per field.
class DecodingError : public std::runtime_error {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, std::string description, std::string codingPath = {});

    Kind kind() const { return kind_; }
    const std::string& description() const { return description_; }
    const std::string& codingPath() const { return codingPath_; }

    // The same error one level further out: under `key` or at list `index`.
    DecodingError underKey(std::string_view key) const;
    DecodingError atIndex(std::size_t index) const;

private:
    Kind kind_;
    std::string description_;
    std::string codingPath_;
};

// Value readers: strict JSON types; each throws DecodingError.
void requireObject(const nlohmann::json& value);
void requireArray(const nlohmann::json& value);
std::string decodeString(const nlohmann::json& value);
bool decodeBool(const nlohmann::json& value);
// Integers also from a float with no fraction; a fraction or a value out of range is corrupt.
std::int64_t decodeInt64(const nlohmann::json& value);
// Any JSON number that is finite.
double decodeDouble(const nlohmann::json& value);
UUID decodeUUID(const nlohmann::json& value);
std::vector<std::string> decodeStringList(const nlohmann::json& value);
// The same, keeping every string element and leaving out the others, each named in `dropped`
// (at its index or under its key); they throw only when `value` is no array or no object.
std::vector<std::string> decodeStringListKeepingValid(const nlohmann::json& value,
                                                      std::vector<DecodingError>& dropped);
std::map<std::string, std::string> decodeStringMapKeepingValid(const nlohmann::json& value,
                                                               std::vector<DecodingError>& dropped);
// Seconds since 2001-01-01 00:00:00 UTC.
WallTime decodeDate(const nlohmann::json& value);

nlohmann::json encodeDate(WallTime date);

// Dates on the wire count seconds from 2001-01-01 00:00:00 UTC (the reference date).
double referenceSeconds(WallTime date);
// No value for non-finite seconds or ones the clock cannot hold.
std::optional<WallTime> dateFromReferenceSeconds(double seconds);

// The value under `key`; keyNotFound when missing, valueNotFound when null.
const nlohmann::json& requiredKey(const nlohmann::json& object, std::string_view key);
// The value under `key`, or nullptr when the key is missing or null.
const nlohmann::json* presentKey(const nlohmann::json& object, std::string_view key);

// Reads a required key with `decode`, naming the key in any error.
template <typename Decode>
auto readKey(const nlohmann::json& object, std::string_view key, Decode&& decode)
    -> decltype(decode(object)) {
    const nlohmann::json& value = requiredKey(object, key);
    try {
        return decode(value);
    } catch (const DecodingError& error) {
        throw error.underKey(key);
    }
}

// Reads an optional key with `decode`: no value when missing or null.
template <typename Decode>
auto readOptionalKey(const nlohmann::json& object, std::string_view key, Decode&& decode)
    -> std::optional<decltype(decode(object))> {
    const nlohmann::json* value = presentKey(object, key);
    if (value == nullptr) return std::nullopt;
    try {
        return decode(*value);
    } catch (const DecodingError& error) {
        throw error.underKey(key);
    }
}

}  // namespace pelmox
