#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/JSONCoding.h"
#include "Models/UUID.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// A dashboard card's position, in the dashboard's points.
struct CardPosition {
    double x = 0;
    double y = 0;

    bool operator==(const CardPosition&) const = default;
    bool isFinite() const;

    // Keys "x" and "y", both required numbers; throws DecodingError.
    static CardPosition fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;
};

// A saved dashboard layout. Identified by `id`; equal when all six fields are.
struct DashboardPreset {
    UUID id = UUID::random();
    std::string name;
    std::vector<std::string> cardOrder;
    std::map<std::string, CardPosition> cardPositions;
    // Card identifier -> CardTier raw value; interpreted only by the dashboard.
    std::map<std::string, std::string> cardTiers;
    WallTime createdAt = std::chrono::system_clock::now();

    bool operator==(const DashboardPreset&) const = default;

    // "name" is required; a missing or null "id" gets a fresh identifier, a missing "createdAt"
    // gets `now`, other missing keys give empty values. A present key of the wrong type throws
    // DecodingError.
    static DashboardPreset fromJSON(const nlohmann::json& object, WallTime now);
    // The same, but an entry of "cardOrder" or "cardTiers" that is not a string is left out and
    // named in `dropped`, so one bad entry does not cost the whole layout.
    static DashboardPreset fromJSON(const nlohmann::json& object, WallTime now,
                                    std::vector<DecodingError>& dropped);
    // Always writes all six keys.
    nlohmann::json toJSON() const;
};

}  // namespace pelmox
