/*
 * Updates a property dictionary in place, so that repeated writes reuse what is there. Each write
 * goes through slot(), which finds or creates the value, and then assigns only if kind or content
 * differ. Nested writers refer straight into the parent's storage, so they must not be used once
 * that value is erased or replaced.
 */
#include "Platform/Hardware/PropertyWriter.h"

#include <type_traits>
#include <utility>

namespace pelmox {
namespace {

// Leaves a value that equals `value` (of the same kind: `present` is null for another kind).
template <typename T>
void assignUnlessEqual(PropertyValue& target, const std::remove_cvref_t<T>* present, T&& value) {
    // Compares before assigning, as `present` points into `target` itself.
    if (present == nullptr || *present != value) target = std::forward<T>(value);
}

}  // namespace

// A new key starts as an empty dictionary, which the caller then overwrites. Map nodes do not
// move, so the reference survives later insertions.
PropertyValue& PropertyWriter::slot(std::string_view key) {
    if (auto found = dictionary_.find(key); found != dictionary_.end()) return found->second;
    return dictionary_.emplace(std::string(key), PropertyValue()).first->second;
}

void PropertyWriter::set(std::string_view key, std::int64_t value) {
    auto& target = slot(key);
    if (target.integer() != value) target = value;
}

void PropertyWriter::set(std::string_view key, bool value) {
    auto& target = slot(key);
    if (target.boolean() != value) target = value;
}

void PropertyWriter::set(std::string_view key, const std::string& value) {
    auto& target = slot(key);
    assignUnlessEqual(target, target.string(), value);
}

void PropertyWriter::set(std::string_view key, PropertyBytes value) {
    auto& target = slot(key);
    assignUnlessEqual(target, target.bytes(), std::move(value));
}

void PropertyWriter::set(std::string_view key, PropertyArray value) {
    auto& target = slot(key);
    assignUnlessEqual(target, target.array(), std::move(value));
}

PropertyWriter PropertyWriter::dictionary(std::string_view key) {
    auto& target = slot(key);
    // An existing dictionary keeps its keys, including ones the caller does not write again.
    if (!target.isDictionary()) target = PropertyDictionary{};
    return PropertyWriter(*target.mutableDictionary());
}

void PropertyWriter::dictionaries(std::string_view key, std::size_t count,
                                  const std::function<void(std::size_t, PropertyWriter)>& write) {
    auto& target = slot(key);
    if (!target.isArray()) target = PropertyArray{};
    auto& items = *target.mutableArray();
    // Resizing comes before any writer is handed out, since growth may move the items. Going from
    // 3 to 2 drops the last and leaves the old keys in the others.
    items.resize(count);  // a new item is an empty dictionary
    for (std::size_t i = 0; i < count; ++i) {
        if (!items[i].isDictionary()) items[i] = PropertyDictionary{};
        write(i, PropertyWriter(*items[i].mutableDictionary()));
    }
}

void PropertyWriter::erase(std::string_view key) {
    // A missing key is ignored.
    if (auto found = dictionary_.find(key); found != dictionary_.end()) dictionary_.erase(found);
}

}  // namespace pelmox
