/*
 * Looks a preference up by domain and then by key in a workspace parsed anew for the call; a miss
 * at either step gives no value.
 */
#include "Platform/Simulated/Desktop/SimulatedSystemPreferences.h"

namespace pelmox {

std::optional<PropertyValue> SimulatedSystemPreferences::value(std::string_view domain, std::string_view key) const {
    const SimulatedWorkspace workspace = workspace_.current();
    const PropertyDictionary* keys = dictionaryProperty(workspace.preferences, domain);
    if (keys == nullptr) return std::nullopt;
    const PropertyValue* found = findProperty(*keys, key);
    if (found == nullptr) return std::nullopt;
    // Copied out, since `found` points into the local workspace.
    return *found;
}

}  // namespace pelmox
