/*
 * Presents a battery entry and the battery data of its descendants as one set of keys, in two
 * ways. properties() copies the dictionaries and has merged() combine them; read() borrows them
 * and lets a View settle the precedence at each lookup. Both must give the same answers, so a
 * change to the order in merged() or its helpers has to be repeated in View, and the same holds
 * for how the two choose the pack and the banks.
 */
#include "Helper/BatteryRegistryReader.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pelmox {
namespace {

// The keys that the top level takes over from the battery data when it lacks them; other keys get
// no such fallback.
constexpr std::array<std::string_view, 5> promotedKeys{
    "AppleRawCurrentCapacity", "AppleRawMaxCapacity", "NominalChargeCapacity", "DesignCapacity",
    "Temperature"};
// Each bank holds one integer under these keys, and the merge gathers them into a list.
constexpr std::array<std::string_view, 3> perBankKeys{"CellVoltage", "WeightedRa", "Qmax"};
constexpr std::string_view batteryDataKey = "BatteryData";
constexpr std::string_view lifetimeKey = "LifetimeData";
constexpr std::string_view highSocKey = "TimeAtHighSoc";

bool has(const PropertyDictionary& dict, std::string_view key) { return dict.find(key) != dict.end(); }

// A value already in the target stays, so of several calls for one target key the first that finds
// a source wins. merged() relies on this to try the alternative capacity names last.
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

// Only the high-charge residency is taken from a bank, from the first that has it; other bank
// lifetime values are left out. With nothing to store, no empty dictionary is added.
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

// A bank without an integer for the key is skipped, not padded: banks with 4100, nothing and 4090
// give {4100, 4090}, so a position in the list need not be the bank's number.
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

bool isPerBankKey(std::string_view key) {
    return std::find(perBankKeys.begin(), perBankKeys.end(), key) != perBankKeys.end();
}

bool isPromotedKey(std::string_view key) {
    return std::find(promotedKeys.begin(), promotedKeys.end(), key) != promotedKeys.end();
}

}  // namespace

// Holds references, pointers and a span but no copies, so the dictionaries and the array behind
// `banks` must outlive the view.
BatteryRegistryReader::View::View(const PropertyDictionary& root, const PropertyDictionary* pack,
                                  std::span<const PropertyDictionary* const> banks)
    : root_(root), ownData_(dictionaryProperty(root, batteryDataKey)), pack_(pack), banks_(banks) {}

// The entry's own battery data hides the pack's key by key, as the overlay in merged() does.
// Values that come from banks are not found here.
const PropertyValue* BatteryRegistryReader::View::findData(std::string_view key) const {
    if (ownData_ != nullptr) {
        if (const auto* value = findProperty(*ownData_, key)) return value;
    }
    return pack_ != nullptr ? findProperty(*pack_, key) : nullptr;
}

// Both sources are searched for the exact name before the alternative one. If the pack has
// AppleRawMaxCapacity 5000 and the entry's own data only FullChargeCapacity 4900, the answer is
// 5000.
const PropertyValue* BatteryRegistryReader::View::find(std::string_view key) const {
    if (const auto* value = findProperty(root_, key)) return value;
    if (!isPromotedKey(key)) return nullptr;
    if (const auto* value = findData(key)) return value;
    if (key == "AppleRawMaxCapacity") return findData("FullChargeCapacity");
    if (key == "AppleRawCurrentCapacity") return findData("RemainingCapacity");
    return nullptr;
}

// The lifetime dictionary is taken whole from one source: if the entry's own data has one, the
// pack's is hidden, even for keys the first lacks.
const PropertyValue* BatteryRegistryReader::View::findLifetime(std::string_view key) const {
    const auto* lifetime = findData(lifetimeKey);
    const auto* own = lifetime != nullptr ? lifetime->dictionary() : nullptr;
    if (own != nullptr) {
        if (const auto* value = findProperty(*own, key)) return value;
    }
    if (key != highSocKey) return nullptr;
    for (const auto* bank : banks_) {
        if (const auto* bankLifetime = dictionaryProperty(*bank, lifetimeKey)) {
            if (const auto* value = findProperty(*bankLifetime, key)) return value;
        }
    }
    return nullptr;
}

std::optional<std::vector<std::int64_t>> BatteryRegistryReader::View::integerList(std::string_view key) const {
    std::vector<std::int64_t> values;
    // A merged value settles the answer, even an unusable one: an empty array gives an empty list
    // and a non-integer item gives no value, without turning to the banks.
    if (const auto* merged = findData(key)) {
        const auto* array = merged->array();
        if (array == nullptr) return std::nullopt;
        values.reserve(array->size());
        for (const auto& item : *array) {
            const auto value = item.integer();
            if (!value) return std::nullopt;
            values.push_back(*value);
        }
        return values;
    }
    if (!isPerBankKey(key)) return std::nullopt;
    values.reserve(banks_.size());
    for (const auto* bank : banks_) {
        if (auto value = integerProperty(*bank, key)) values.push_back(*value);
    }
    if (values.empty()) return std::nullopt;
    return values;
}

bool BatteryRegistryReader::read(const Registry& registry, RegistryEntryID entry,
                                 const std::function<void(const View&)>& read) {
    // The entry, then its packs and banks in registry order, each with its classes, taken
    // before the properties are lent: nothing may ask the registry while it lends them.
    enum Kind : std::uint8_t { pack = 1, bank = 2 };
    const auto descendants = registry.descendants(entry);
    // Slot 0 is the entry itself, with kind 0. The two lists grow together, so kinds[i] describes
    // the dictionary lent at position i.
    std::vector<RegistryEntryID> entries{entry};
    std::vector<std::uint8_t> kinds{0};
    entries.reserve(descendants.size() + 1);
    kinds.reserve(descendants.size() + 1);
    for (auto descendant : descendants) {
        // The classes are kept as bits because a descendant may conform to both, giving 3.
        const std::uint8_t kind = (registry.conformsTo(descendant, packClass) ? pack : 0) |
                                  (registry.conformsTo(descendant, bankClass) ? bank : 0);
        if (kind == 0) continue;
        entries.push_back(descendant);
        kinds.push_back(kind);
    }
    bool readable = false;
    registry.readInPlace(entries, [&](std::span<const PropertyDictionary* const> properties) {
        if (properties[0] == nullptr) return;
        readable = true;
        // As properties() takes them: the first pack with non-empty battery data supplies it
        // (an empty one lets a later pack try); the rest that are banks add theirs.
        const PropertyDictionary* chosenPack = nullptr;
        std::vector<const PropertyDictionary*> banks;
        banks.reserve(properties.size());
        for (std::size_t i = 1; i < properties.size(); ++i) {
            const auto* data = properties[i] != nullptr ? dictionaryProperty(*properties[i], batteryDataKey) : nullptr;
            // Until a pack is chosen, a descendant of both classes is tried as a pack only and
            // never added to the banks, even if its data is empty. Afterwards it counts as a bank.
            if (chosenPack == nullptr && (kinds[i] & pack) != 0) {
                if (data != nullptr && !data->empty()) chosenPack = data;
            } else if ((kinds[i] & bank) != 0 && data != nullptr) {
                banks.push_back(data);
            }
        }
        // The view is used inside the callback, while the lent dictionaries and the local `banks`
        // still exist.
        read(View(*properties[0], chosenPack, banks));
    });
    return readable;
}

// Works on copies, so it can go on asking the registry between reads, which read() cannot do.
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

// Starts from the pack's data and lays the entry's own over it, so a DesignCapacity of 5000 in the
// pack and 5100 in the entry's data becomes 5100. That result then fills gaps at the top level,
// where existing values stay.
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
    // Replaces the entry's own dictionary, whose values are already in `data`. The key is set even
    // when `data` is empty.
    root[std::string(batteryDataKey)] = std::move(data);
    return root;
}

}  // namespace pelmox
