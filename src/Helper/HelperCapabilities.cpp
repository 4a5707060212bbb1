/*
 * Writes the capability flags as one JSON object and reads them back, using the same five keys in
 * both directions.
 */
#include "Helper/HelperCapabilities.h"

#include <stdexcept>

#include "Helper/HelperJSONFields.h"

namespace pelmox {

nlohmann::json HelperCapabilities::toJson() const {
    return {{"tahoeCharging", tahoeCharging},
            {"preTahoeCharging", preTahoeCharging},
            {"tahoeDischarge", tahoeDischarge},
            {"preTahoeDischarge", preTahoeDischarge},
            {"nativeCharging", nativeCharging}};
}

HelperCapabilities HelperCapabilities::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("capabilities are not a JSON object");
    // Values reach the fields by position, so this order must follow the struct's declaration: two
    // swapped booleans would still compile. Braces evaluate left to right, so the first bad member
    // in this order is the one reported.
    return HelperCapabilities{helperjson::requiredBool(json, "tahoeCharging"),
                              helperjson::requiredBool(json, "preTahoeCharging"),
                              helperjson::requiredBool(json, "tahoeDischarge"),
                              helperjson::requiredBool(json, "preTahoeDischarge"),
                              helperjson::requiredBool(json, "nativeCharging")};
}

}  // namespace pelmox
