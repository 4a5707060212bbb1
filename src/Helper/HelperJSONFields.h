#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmox::helperjson {

// Strict member readers for the helper's JSON records and messages. Each throws
// std::invalid_argument naming the member ("chargeLimit is missing", "chargeLimit is not an
// integer"). An optional member that is absent or null gives no value; present with another
// type it throws. Integers are JSON integers or numbers with no fraction that fit.

const nlohmann::json& requiredMember(const nlohmann::json& object, std::string_view key);
bool requiredBool(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key);
std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key);
double requiredNumber(const nlohmann::json& object, std::string_view key);
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key);
std::string requiredString(const nlohmann::json& object, std::string_view key);
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);

// The value as an integer under the rule above; throws naming `key`.
std::int64_t integerValue(const nlohmann::json& value, std::string_view key);

// Whether `value` can be written as JSON text (strings must be valid UTF-8).
bool isEncodable(const nlohmann::json& value);

}  // namespace pelmox::helperjson
