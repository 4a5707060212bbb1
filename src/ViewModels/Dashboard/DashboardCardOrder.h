#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// The stored card order (`dashboardCardOrder`) is outside input: ids are compared as whole
// strings against the fixed catalogue, never interpreted. Every entry is read, however long the
// list: the work is one pass over it.

// The stored order with the retired ids of older layouts merged into their newer cards:
// "netPower", "powerIn" and "systemLoad" into "powerFlow"; "cellHealth", "healthTrend" and
// "cycleTrend" into "batteryHealth", with "batteryLevel" put before the first "batteryHealth"
// when the order names a health card but no "batteryLevel". `changed` tells the caller to store
// the result. A result that names an id twice keeps its first place only.
struct CardOrderMigration {
    std::vector<std::string> order;
    bool changed = false;
};
CardOrderMigration migratedCardOrder(std::span<const std::string> stored);

// The grid's order of the present cards: with an empty `order` the catalogue order; otherwise
// the ids of `order` that name a present card, each once at its first place, then the present
// cards the order does not name, in catalogue order. Ids naming no present card add nothing.
std::vector<std::string_view> appliedCardOrder(std::span<const std::string_view> present,
                                               std::span<const std::string> order);

// What of a stored order places no card: the ids that name no card of `catalogue` and the ids
// named again after their first place, each listed once in the order met, with how many entries
// each kind took. Cards that exist but are absent now are not among them.
struct UnusedCardIds {
    std::vector<std::string> unknown;
    std::vector<std::string> repeated;
    std::size_t unknownEntries = 0;
    std::size_t repeatedEntries = 0;

    bool empty() const { return unknownEntries == 0 && repeatedEntries == 0; }
    // "2 unknown (\"bogus\", \"\"), 1 repeated (\"battery\")": at most `shown` ids of each kind
    // quoted, each clipped to 40 characters.
    std::string description(std::size_t shown = 8) const;
};
UnusedCardIds unusedCardIds(std::span<const std::string_view> catalogue, std::span<const std::string> order);

}  // namespace pelmox
