#pragma once

#include <atomic>

#include "Platform/Hardware/RegistryTree.h"

namespace pelmox::test {

// A registry over a RegistryTree that counts the class look-ups made of it, to tell a cached
// answer from a walk. Add entries only while no service reads it.
class CountingRegistry final : public Registry {
public:
    std::vector<RegistryEntryID> matchingServices(std::string_view className) const override {
        ++lookups;
        return tree.matchingServices(className);
    }
    std::optional<PropertyDictionary> properties(RegistryEntryID entry) const override {
        return tree.properties(entry);
    }
    std::vector<RegistryEntryID> descendants(RegistryEntryID entry) const override {
        return tree.descendants(entry);
    }
    bool conformsTo(RegistryEntryID entry, std::string_view className) const override {
        return tree.conformsTo(entry, className);
    }

    RegistryTree tree;
    mutable std::atomic<int> lookups{0};
};

}  // namespace pelmox::test
