/*
 * Converts an alert to and from a JSON object with the same four keys both ways; the direction
 * travels as its raw string.
 */
#include "Models/Settings/CustomAlert.h"

namespace pelmox {

CustomAlert CustomAlert::fromJSON(const nlohmann::json& object) {
    requireObject(object);
    // The defaults, random id included, never reach the caller: each is overwritten or a read
    // throws.
    CustomAlert alert;
    alert.id = readKey(object, "id", decodeUUID);
    alert.percentage = readKey(object, "percentage", decodeInt64);
    alert.direction = readKey(object, "direction", decodeRawValue<Direction>);
    alert.enabled = readKey(object, "enabled", decodeBool);
    return alert;
}

nlohmann::json CustomAlert::toJSON() const {
    return {
        {"id", id.uuidString()},
        {"percentage", percentage},
        {"direction", encodeRawValue(direction)},
        {"enabled", enabled},
    };
}

}  // namespace pelmox
