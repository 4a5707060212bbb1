#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/Hardware/PropertyValue.h"

namespace pelmox {

// Identifies one entry of a Registry. Identifiers are plain values: nothing to retain or
// release, and an identifier that no longer names an entry just reads as missing.
using RegistryEntryID = std::uint64_t;

// The device registry: a tree of service entries, each with a class (and the classes it
// derives from) and a dictionary of properties. Our stand-in for the I/O Registry's service
// plane. Implementations are safe to call from any thread.
class Registry {
public:
    virtual ~Registry() = default;

    // Entries that conform to `className`, in registry order (a pre-order walk of the tree).
    // Empty when none match or the registry cannot be read.
    virtual std::vector<RegistryEntryID> matchingServices(std::string_view className) const = 0;

    // The entry's own properties; no value when the entry is gone or cannot be read.
    virtual std::optional<PropertyDictionary> properties(RegistryEntryID entry) const = 0;

    // Calls `read` with the properties of each of `entries`, in their order (null for an entry
    // that is gone or cannot be read), all of one moment of the registry. A registry that holds
    // them in memory lends them in place, unchanged until `read` returns, so a reader of a few
    // values copies nothing; this default copies them (properties()).
    using InPlaceRead = std::function<void(std::span<const PropertyDictionary* const> properties)>;
    virtual void readInPlace(std::span<const RegistryEntryID> entries, const InPlaceRead& read) const {
        std::vector<std::optional<PropertyDictionary>> copies;
        std::vector<const PropertyDictionary*> lent;
        copies.reserve(entries.size());
        for (auto entry : entries) {
            copies.push_back(properties(entry));
            lent.push_back(copies.back() ? &*copies.back() : nullptr);
        }
        read(lent);
    }

    // Every descendant of the entry, recursively, in registry order. Empty when the entry is
    // gone or has none.
    virtual std::vector<RegistryEntryID> descendants(RegistryEntryID entry) const = 0;

    // Whether the entry is of `className` or derives from it.
    virtual bool conformsTo(RegistryEntryID entry, std::string_view className) const = 0;

    // The first entry matching `className`, if any.
    virtual std::optional<RegistryEntryID> firstMatchingService(std::string_view className) const {
        auto entries = matchingServices(className);
        if (entries.empty()) return std::nullopt;
        return entries.front();
    }

protected:
    // readInPlace() for a registry that finds each entry's properties with `lookup` (null for
    // none): the few pointers of a read are kept on the stack.
    template <typename Lookup>
    static void lend(std::span<const RegistryEntryID> entries, const InPlaceRead& read, Lookup&& lookup) {
        constexpr std::size_t onStack = 16;
        std::array<const PropertyDictionary*, onStack> small{};
        std::vector<const PropertyDictionary*> large;
        std::span<const PropertyDictionary*> lent(small.data(), std::min(entries.size(), onStack));
        if (entries.size() > onStack) {
            large.resize(entries.size());
            lent = large;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) lent[i] = lookup(entries[i]);
        read(lent);
    }
};

}  // namespace pelmox
