/*
 * Keeps registry entries as a forest in one vector and answers class queries by walking it from
 * the roots. An identifier is a position plus one, and no method removes a node, so it stays valid
 * once given. Lookups go through node(), which turns an identifier into a pointer or null.
 * Pointers into the vector, such as those from mutableProperties() and propertiesInPlace(), hold
 * until the next add(), which may move the nodes.
 */
#include "Platform/Hardware/RegistryTree.h"

#include <algorithm>

namespace pelmox {

RegistryEntryID RegistryTree::add(Entry entry, std::optional<RegistryEntryID> parent) {
    nodes_.push_back(Node{std::move(entry), {}});
    // Read after the push, so the first entry, at index 0, gets identifier 1.
    const RegistryEntryID id = nodes_.size();
    if (parent && node(*parent) != nullptr) {
        nodes_[*parent - 1].children.push_back(id);
    } else {
        roots_.push_back(id);
    }
    return id;
}

RegistryEntryID RegistryTree::add(std::string className, PropertyDictionary properties,
                                  std::optional<RegistryEntryID> parent) {
    return add(Entry{std::move(className), {}, std::move(properties), true}, parent);
}

bool RegistryTree::setProperties(RegistryEntryID entry, PropertyDictionary properties) {
    if (node(entry) == nullptr) return false;
    nodes_[entry - 1].entry.properties = std::move(properties);
    return true;
}

PropertyDictionary* RegistryTree::mutableProperties(RegistryEntryID entry) {
    if (node(entry) == nullptr) return nullptr;
    return &nodes_[entry - 1].entry.properties;
}

const RegistryTree::Node* RegistryTree::node(RegistryEntryID entry) const {
    // Refusing 0 here keeps `entry - 1` from wrapping round.
    if (entry == 0 || entry > nodes_.size()) return nullptr;
    return &nodes_[entry - 1];
}

// Lists depth first, a parent before its children and siblings in the order they were added. The
// index is unchecked, so `entry` must exist.
void RegistryTree::appendSubtree(RegistryEntryID entry, std::vector<RegistryEntryID>& out) const {
    out.push_back(entry);
    for (auto child : nodes_[entry - 1].children) appendSubtree(child, out);
}

std::vector<RegistryEntryID> RegistryTree::matchingServices(std::string_view className) const {
    std::vector<RegistryEntryID> all;
    all.reserve(nodes_.size());
    for (auto root : roots_) appendSubtree(root, all);
    // Filtering after the walk keeps the matches in tree order.
    std::erase_if(all, [&](RegistryEntryID id) { return !conformsTo(id, className); });
    return all;
}

// Visits in the same order as appendSubtree(), so the entry found is the one matchingServices()
// would list first.
std::optional<RegistryEntryID> RegistryTree::firstInSubtree(RegistryEntryID entry, std::string_view className) const {
    if (conformsTo(entry, className)) return entry;
    for (auto child : nodes_[entry - 1].children) {
        if (auto found = firstInSubtree(child, className)) return found;
    }
    return std::nullopt;
}

std::optional<RegistryEntryID> RegistryTree::firstMatchingService(std::string_view className) const {
    for (auto root : roots_) {
        if (auto found = firstInSubtree(root, className)) return found;
    }
    return std::nullopt;
}

std::optional<PropertyDictionary> RegistryTree::properties(RegistryEntryID entry) const {
    const Node* found = node(entry);
    // An unreadable entry withholds its properties but still matches by class and appears among
    // descendants.
    if (found == nullptr || !found->entry.readable) return std::nullopt;
    return found->entry.properties;
}

const PropertyDictionary* RegistryTree::propertiesInPlace(RegistryEntryID entry) const {
    const Node* found = node(entry);
    if (found == nullptr || !found->entry.readable) return nullptr;
    return &found->entry.properties;
}

void RegistryTree::readInPlace(std::span<const RegistryEntryID> entries, const InPlaceRead& read) const {
    lend(entries, read, [this](RegistryEntryID entry) { return propertiesInPlace(entry); });
}

std::vector<RegistryEntryID> RegistryTree::descendants(RegistryEntryID entry) const {
    std::vector<RegistryEntryID> out;
    const Node* found = node(entry);
    if (found == nullptr) return out;
    // Starting from the children leaves the entry itself out; a leaf gives an empty list, as an
    // unknown entry does.
    for (auto child : found->children) appendSubtree(child, out);
    return out;
}

bool RegistryTree::conformsTo(RegistryEntryID entry, std::string_view className) const {
    const Node* found = node(entry);
    if (found == nullptr) return false;
    if (found->entry.className == className) return true;
    const auto& supers = found->entry.superclasses;
    return std::find(supers.begin(), supers.end(), className) != supers.end();
}

}  // namespace pelmox
