/*
 * Converts an alert rule to and from a JSON object. Reading overwrites a default rule field by
 * field, so a failed read throws before any half-filled rule is returned.
 */
#include "Models/Settings/LowPowerRule.h"

namespace pelmox {

LowPowerRule LowPowerRule::fromJSON(const nlohmann::json& object) {
    requireObject(object);
    LowPowerRule rule;
    rule.id = readKey(object, "id", decodeUUID);
    rule.kind = readKey(object, "kind", decodeRawValue<Kind>);
    rule.enabled = readKey(object, "enabled", decodeBool);
    // Both thresholds are read without looking at the kind, so even an appLaunch rule must have
    // them in its JSON.
    rule.thresholdPercent = readKey(object, "thresholdPercent", decodeInt64);
    rule.temperatureThresholdC = readKey(object, "temperatureThresholdC", decodeDouble);
    rule.bundleID = readKey(object, "bundleID", decodeString);
    rule.displayName = readKey(object, "displayName", decodeString);
    rule.lastFiredAt = readOptionalKey(object, "lastFiredAt", decodeDate);
    return rule;
}

nlohmann::json LowPowerRule::toJSON() const {
    nlohmann::json object = {
        {"id", id.uuidString()},
        {"kind", encodeRawValue(kind)},
        {"enabled", enabled},
        {"thresholdPercent", thresholdPercent},
        {"temperatureThresholdC", temperatureThresholdC},
        {"bundleID", bundleID},
        {"displayName", displayName},
    };
    // A rule that has not fired gets no key at all, which the optional read above accepts.
    if (lastFiredAt) object["lastFiredAt"] = encodeDate(*lastFiredAt);
    return object;
}

}  // namespace pelmox
