#include "Helper/BatteryRegistryReader.h"

#include <array>
#include <string_view>

namespace pelmox {
namespace {

constexpr std::array<std::string_view, 5> promotedKeys{
    "AppleRawCurrentCapacity", "AppleRawMaxCapacity", "NominalChargeCapacity", "DesignCapacity",
    "Temperature"};
constexpr std::array<std::string_view, 3> perBankKeys{"CellVoltage", "WeightedRa", "Qmax"};
constexpr std::string_view batteryDataKey = "BatteryData";
constexpr std::string_view lifetimeKey = "LifetimeData";
constexpr std::string_view highSocKey = "TimeAtHighSoc";

bool has(const PropertyDictionary& dict, std::string_view key) { return dict.find(key) != dict.end(); }

void copyIfMissing(PropertyDictionary& target, std::string_view targetKey,
                   const PropertyDictionary& source, std::string_view sourceKey) {
    if (has(target, targetKey)) return;
    if (auto* value = findProperty(source, sourceKey)) target.emplace(std::string(targetKey), *value);
}

// The "BatteryData" dictionary of an entry, or none.
std::optional<PropertyDictionary> batteryDataOf(const Registry& registry, RegistryEntryID entry) {
    auto props = registry.properties(entry);
    if (!props) return std::nullopt;
    const auto* data = dictionaryProperty(*props, batteryDataKey);
    if (data == nullptr) return std::nullopt;
    return *data;
}

void mergeBankLifetime(PropertyDictionary& data, const std::vector<PropertyDictionary>& banks) {
    PropertyDictionary lifetime;
    if (const auto* own = dictionaryProperty(data, lifetimeKey)) lifetime = *own;
    for (const auto& bank : banks) {
        if (has(lifetime, highSocKey)) break;
        if (const auto* bankLifetime = dictionaryProperty(bank, lifetimeKey)) {
            copyIfMissing(lifetime, highSocKey, *bankLifetime, highSocKey);
        }
    }
    if (!lifetime.empty()) data[std::string(lifetimeKey)] = std::move(lifetime);
}

void mergeBankCells(PropertyDictionary& data, const std::vector<PropertyDictionary>& banks) {
    for (auto key : perBankKeys) {
        if (has(data, key)) continue;
        PropertyArray values;
        for (const auto& bank : banks) {
            if (auto value = integerProperty(bank, key)) values.emplace_back(*value);
        }
        if (!values.empty()) data.emplace(std::string(key), std::move(values));
    }
}

}  // namespace

std::optional<PropertyDictionary> BatteryRegistryReader::properties(const Registry& registry,
                                                                    RegistryEntryID entry) {
    auto root = registry.properties(entry);
    if (!root) return std::nullopt;
    PropertyDictionary pack;
    std::vector<PropertyDictionary> banks;
    for (auto descendant : registry.descendants(entry)) {
        // The first pack with non-empty battery data supplies it; an empty one lets a later
        // pack try.
        if (pack.empty() && registry.conformsTo(descendant, packClass)) {
            if (auto data = batteryDataOf(registry, descendant)) pack = std::move(*data);
        } else if (registry.conformsTo(descendant, bankClass)) {
            if (auto data = batteryDataOf(registry, descendant)) banks.push_back(std::move(*data));
        }
    }
    return merged(std::move(*root), pack, banks);
}

PropertyDictionary BatteryRegistryReader::merged(PropertyDictionary root, const PropertyDictionary& pack,
                                                 const std::vector<PropertyDictionary>& banks) {
    PropertyDictionary data = pack;
    if (const auto* own = dictionaryProperty(root, batteryDataKey)) {
        for (const auto& [key, value] : *own) data[key] = value;
    }
    for (auto key : promotedKeys) copyIfMissing(root, key, data, key);
    copyIfMissing(root, "AppleRawMaxCapacity", data, "FullChargeCapacity");
    copyIfMissing(root, "AppleRawCurrentCapacity", data, "RemainingCapacity");
    mergeBankLifetime(data, banks);
    mergeBankCells(data, banks);
    root[std::string(batteryDataKey)] = std::move(data);
    return root;
}

}  // namespace pelmox
