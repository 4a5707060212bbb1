#pragma once

#include <cstdint>
#include <optional>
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

    // Every descendant of the entry, recursively, in registry order. Empty when the entry is
    // gone or has none.
    virtual std::vector<RegistryEntryID> descendants(RegistryEntryID entry) const = 0;

    // Whether the entry is of `className` or derives from it.
    virtual bool conformsTo(RegistryEntryID entry, std::string_view className) const = 0;

    // The first entry matching `className`, if any.
    std::optional<RegistryEntryID> firstMatchingService(std::string_view className) const {
        auto entries = matchingServices(className);
        if (entries.empty()) return std::nullopt;
        return entries.front();
    }
};

}  // namespace pelmox
