/*
 * Reads typed members out of JSON objects and turns each mismatch into an exception that starts
 * with the member's key. The required readers look the member up, check its type and convert it.
 * The optional readers first test for presence and then hand over to their required counterpart,
 * so both apply the same type rules.
 */
#include "Helper/HelperJSONFields.h"

#include <cmath>
#include <stdexcept>

#include "Platform/Values/NumericConversion.h"

namespace pelmox::helperjson {
namespace {

// Being marked noreturn lets integerValue end in a call to this without a return statement.
[[noreturn]] void fail(std::string_view key, std::string_view problem) {
    throw std::invalid_argument(std::string(key) + " " + std::string(problem));
}

// Treats an explicit null like an absent member, but a container that is not an object throws even
// for optional reads. The pointer refers into `object`, so it is valid only while that object
// lives unchanged.
const nlohmann::json* presentMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) throw std::invalid_argument("not a JSON object");
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

}  // namespace

// Returns a reference into `object`, so the result must not outlive a temporary passed in.
const nlohmann::json& requiredMember(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = presentMember(object, key);
    if (member == nullptr) fail(key, "is missing");
    return *member;
}

bool requiredBool(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json& member = requiredMember(object, key);
    if (!member.is_boolean()) fail(key, "is not a boolean");
    return member.get<bool>();
}

std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key) {
    if (presentMember(object, key) == nullptr) return std::nullopt;
    return requiredBool(object, key);
}

std::int64_t integerValue(const nlohmann::json& value, std::string_view key) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) fail(key, "is out of range");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        // Comparing the truncated value with the original detects a fraction: 80.0 gives 80, while
        // 80.5 truncates to 80, differs and is refused.
        const double number = value.get<double>();
        const auto whole = truncatedInteger<std::int64_t>(number);
        if (whole && static_cast<double>(*whole) == number) return *whole;
    }
    fail(key, "is not an integer");
}

std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key) {
    return integerValue(requiredMember(object, key), key);
}

// Integers are accepted too; beyond 2^53 their conversion to double may round.
double requiredNumber(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json& member = requiredMember(object, key);
    if (!member.is_number()) fail(key, "is not a number");
    return member.get<double>();
}

std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key) {
    if (presentMember(object, key) == nullptr) return std::nullopt;
    return requiredNumber(object, key);
}

std::string requiredString(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json& member = requiredMember(object, key);
    if (!member.is_string()) fail(key, "is not a string");
    return member.get<std::string>();
}

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
    if (presentMember(object, key) == nullptr) return std::nullopt;
    return requiredString(object, key);
}

// Serialises the whole value and discards the text, because dump throws on invalid UTF-8 at any
// depth, in keys as well as values.
bool isEncodable(const nlohmann::json& value) {
    try {
        (void)value.dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace pelmox::helperjson
