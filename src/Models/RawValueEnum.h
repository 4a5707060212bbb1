#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "Models/JSONCoding.h"

namespace pelmox {

// Enumerations stored as strings specialise RawValues<E> with
//   static constexpr std::array<std::pair<E, std::string_view>, N> table;
// listing every case in declaration order with its exact raw string.
template <typename E>
struct RawValues;

template <typename E>
std::string_view rawValue(E value) {
    for (const auto& [candidate, raw] : RawValues<E>::table) {
        if (candidate == value) return raw;
    }
    return {};
}

// Exact, case-sensitive; no value for any other text.
template <typename E>
std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [candidate, text] : RawValues<E>::table) {
        if (text == raw) return candidate;
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
constexpr auto allCases() {
    std::array<E, RawValues<E>::table.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = RawValues<E>::table[i].first;
    return cases;
}

// A JSON string holding a raw value; another string is corrupt data, another type a mismatch.
template <typename E>
E decodeRawValue(const nlohmann::json& value) {
    const std::string raw = decodeString(value);
    if (auto decoded = fromRawValue<E>(raw)) return *decoded;
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        "Cannot initialize enumeration from invalid String value " + raw);
}

template <typename E>
nlohmann::json encodeRawValue(E value) {
    return std::string(rawValue(value));
}

}  // namespace pelmox
