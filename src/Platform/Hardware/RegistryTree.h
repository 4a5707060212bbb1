#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Hardware/Registry.h"

namespace pelmox {

// An in-memory Registry: a tree of entries built by add(). Used by the simulated Mac to publish
// its hardware and by tests as a fake. Identifiers count up from 1 in the order of add(), so a
// tree built in a fixed order gives the same identifiers every time.
// Not synchronised: build it on one thread, then only read it.
class RegistryTree final : public Registry {
public:
    struct Entry {
        std::string className;
        std::vector<std::string> superclasses;  // classes className derives from
        PropertyDictionary properties;
        bool readable = true;  // false: properties() fails, as an entry that cannot be read
    };

    // Adds an entry under `parent` (a root when absent) and returns its identifier. An unknown
    // parent makes the entry a root.
    RegistryEntryID add(Entry entry, std::optional<RegistryEntryID> parent = std::nullopt);
    RegistryEntryID add(std::string className, PropertyDictionary properties,
                        std::optional<RegistryEntryID> parent = std::nullopt);

    // Replaces the properties of an existing entry; false when there is no such entry.
    bool setProperties(RegistryEntryID entry, PropertyDictionary properties);
    // The properties of an existing entry to change in place; null when there is no such entry.
    PropertyDictionary* mutableProperties(RegistryEntryID entry);

    std::vector<RegistryEntryID> matchingServices(std::string_view className) const override;
    // Walks only as far as the first match.
    std::optional<RegistryEntryID> firstMatchingService(std::string_view className) const override;
    std::optional<PropertyDictionary> properties(RegistryEntryID entry) const override;
    void readInPlace(std::span<const RegistryEntryID> entries, const InPlaceRead& read) const override;
    // The entry's properties where the tree holds them; null as properties() gives no value.
    const PropertyDictionary* propertiesInPlace(RegistryEntryID entry) const;
    std::vector<RegistryEntryID> descendants(RegistryEntryID entry) const override;
    bool conformsTo(RegistryEntryID entry, std::string_view className) const override;

    // How many entries there are: identifiers run from 1 to size().
    std::size_t size() const { return nodes_.size(); }

private:
    struct Node {
        Entry entry;
        std::vector<RegistryEntryID> children;
    };

    const Node* node(RegistryEntryID entry) const;
    void appendSubtree(RegistryEntryID entry, std::vector<RegistryEntryID>& out) const;
    std::optional<RegistryEntryID> firstInSubtree(RegistryEntryID entry, std::string_view className) const;

    std::vector<Node> nodes_;  // identifier i lives at index i - 1
    std::vector<RegistryEntryID> roots_;
};

}  // namespace pelmox
