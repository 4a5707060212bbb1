/*
 * Converts dashboard layouts to and from JSON. The reader that takes a list of dropped entries
 * does the decoding; the strict one runs it and throws if anything was dropped. Card positions are
 * all-or-nothing in both: one bad position fails the whole read.
 */
#include "Models/Settings/DashboardPreset.h"

#include <cmath>

#include "Models/JSONCoding.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

std::map<std::string, CardPosition> decodePositions(const json& value) {
    requireObject(value);
    std::map<std::string, CardPosition> positions;
    for (const auto& [card, position] : value.items()) {
        try {
            positions.emplace(card, CardPosition::fromJSON(position));
        } catch (const DecodingError& error) {
            // Adds the card's name to the error, so it tells which position failed.
            throw error.underKey(card);
        }
    }
    return positions;
}

}  // namespace

bool CardPosition::isFinite() const {
    return std::isfinite(x) && std::isfinite(y);
}

CardPosition CardPosition::fromJSON(const json& object) {
    requireObject(object);
    return CardPosition{readKey(object, "x", decodeDouble), readKey(object, "y", decodeDouble)};
}

json CardPosition::toJSON() const {
    return {{"x", x}, {"y", y}};
}

DashboardPreset DashboardPreset::fromJSON(const json& object, WallTime now) {
    std::vector<DecodingError> dropped;
    DashboardPreset preset = fromJSON(object, now, dropped);
    // The order is decoded before the tiers, so when both hold bad entries the error thrown is the
    // one from "cardOrder".
    if (!dropped.empty()) throw dropped.front();
    return preset;
}

DashboardPreset DashboardPreset::fromJSON(const json& object, WallTime now, std::vector<DecodingError>& dropped) {
    requireObject(object);
    // Each entry left out is named under its own key.
    const auto keepingValid = [&dropped](std::string_view key, auto decode) {
        // The returned lambda outlives this call, so it copies the key and decoder; only the
        // caller's list is held by reference.
        return [&dropped, key, decode](const json& value) {
            // A list of its own keeps underKey from being applied again to errors that earlier
            // keys already added to the shared list.
            std::vector<DecodingError> inner;
            auto kept = decode(value, inner);
            for (const DecodingError& error : inner) dropped.push_back(error.underKey(key));
            return kept;
        };
    };
    DashboardPreset preset;
    // Without a stored id, the random one made when the preset was constructed stays.
    preset.id = readOptionalKey(object, "id", decodeUUID).value_or(preset.id);
    preset.name = readKey(object, "name", decodeString);
    preset.cardOrder = readOptionalKey(object, "cardOrder", keepingValid("cardOrder", decodeStringListKeepingValid))
                           .value_or(std::vector<std::string>{});
    preset.cardPositions = readOptionalKey(object, "cardPositions", decodePositions)
                               .value_or(std::map<std::string, CardPosition>{});
    preset.cardTiers = readOptionalKey(object, "cardTiers", keepingValid("cardTiers", decodeStringMapKeepingValid))
                           .value_or(std::map<std::string, std::string>{});
    preset.createdAt = readOptionalKey(object, "createdAt", decodeDate).value_or(now);
    return preset;
}

json DashboardPreset::toJSON() const {
    // Starting from an explicit object makes an empty map come out as {} instead of null.
    json positions = json::object();
    for (const auto& [card, position] : cardPositions) positions[card] = position.toJSON();
    return {
        {"id", id.uuidString()},  {"name", name},
        {"cardOrder", cardOrder}, {"cardPositions", positions},
        {"cardTiers", cardTiers}, {"createdAt", encodeDate(createdAt)},
    };
}

}  // namespace pelmox
