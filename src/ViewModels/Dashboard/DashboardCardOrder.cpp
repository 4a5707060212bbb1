/*
 * Turns the stored list of card ids into the order the grid shows, working on ids alone and
 * leaving storing and logging to the caller. migratedCardOrder comes first and replaces retired
 * ids; appliedCardOrder then lays its result over the cards present now. unusedCardIds checks the
 * same list against the whole catalogue and counts the entries that place no card.
 */
#include "ViewModels/Dashboard/DashboardCardOrder.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

constexpr std::array<std::string_view, 3> retiredPowerIds{"netPower", "powerIn", "systemLoad"};
constexpr std::array<std::string_view, 3> retiredHealthIds{"cellHealth", "healthTrend", "cycleTrend"};
constexpr std::string_view powerFlowId = "powerFlow";
constexpr std::string_view batteryHealthId = "batteryHealth";
constexpr std::string_view batteryLevelId = "batteryLevel";

template <std::size_t N>
bool isOneOf(std::string_view id, const std::array<std::string_view, N>& ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool names(std::span<const std::string> order, std::string_view id) {
    return std::find(order.begin(), order.end(), id) != order.end();
}

// The retired ids of each group rewritten: the first becomes the merged card, the rest go.
std::vector<std::string> mergedRetiredIds(std::span<const std::string> order) {
    // {"powerIn", "x", "netPower"} becomes {"powerFlow", "x"}: exchange returns the flag's old
    // value, so just the first hit of a group adds the merged id. A merged id the order already
    // names is copied too, so the result can hold it twice.
    std::vector<std::string> result;
    bool powerMerged = false;
    bool healthMerged = false;
    for (const std::string& id : order) {
        if (isOneOf(id, retiredPowerIds)) {
            if (!std::exchange(powerMerged, true)) result.emplace_back(powerFlowId);
        } else if (isOneOf(id, retiredHealthIds)) {
            if (!std::exchange(healthMerged, true)) result.emplace_back(batteryHealthId);
        } else {
            result.push_back(id);
        }
    }
    return result;
}

std::vector<std::string> withoutRepeats(std::vector<std::string> order) {
    std::set<std::string, std::less<>> seen;
    // The scan runs from the front and insert fails for an id already in the set, so the first
    // place is the one kept.
    std::erase_if(order, [&seen](const std::string& id) { return !seen.insert(id).second; });
    return order;
}

}  // namespace

CardOrderMigration migratedCardOrder(std::span<const std::string> order) {
    const bool retiredPower = std::any_of(order.begin(), order.end(),
                                          [](const std::string& id) { return isOneOf(id, retiredPowerIds); });
    const bool retiredHealth = std::any_of(order.begin(), order.end(),
                                           [](const std::string& id) { return isOneOf(id, retiredHealthIds); });
    const bool hasHealth = names(order, batteryHealthId);
    const bool hasLevel = names(order, batteryLevelId);
    // The list goes back as it came, repeats included. A migrated list meets this test, so a
    // second run reports no change and the caller does not store it again.
    if (!retiredPower && !retiredHealth && (!hasHealth || hasLevel)) {
        return {std::vector<std::string>(order.begin(), order.end()), false};
    }
    std::vector<std::string> result = mergedRetiredIds(order);
    if ((hasHealth || retiredHealth) && !hasLevel) {
        // A health id is always there by now: named, or merged from a retired one.
        const auto health = std::find(result.begin(), result.end(), batteryHealthId);
        result.insert(health, std::string(batteryLevelId));
    }
    // Repeats are dropped last because the merge can make them: {"powerFlow", "netPower"} is
    // {"powerFlow", "powerFlow"} by now.
    return {withoutRepeats(std::move(result)), true};
}

std::vector<std::string_view> appliedCardOrder(std::span<const std::string_view> present,
                                               std::span<const std::string> order) {
    std::vector<std::string_view> result;
    result.reserve(present.size());
    const auto placed = [&result](std::string_view id) {
        return std::find(result.begin(), result.end(), id) != result.end();
    };
    for (const std::string& id : order) {
        const auto card = std::find(present.begin(), present.end(), std::string_view(id));
        // The view comes from `present`, so the result does not depend on the strings of `order`
        // staying alive. With present {a, b, c} and order {c, x, c} this loop gives {c}, and the
        // next one appends a and b.
        if (card != present.end() && !placed(*card)) result.push_back(*card);
    }
    for (const std::string_view id : present) {
        if (!placed(id)) result.push_back(id);
    }
    return result;
}

UnusedCardIds unusedCardIds(std::span<const std::string_view> catalogue, std::span<const std::string> order) {
    UnusedCardIds unused;
    std::set<std::string_view> seen;
    std::set<std::string_view> listed;
    for (const std::string& id : order) {
        const bool known = std::find(catalogue.begin(), catalogue.end(), std::string_view(id)) != catalogue.end();
        if (known && seen.insert(id).second) continue;
        auto& entries = known ? unused.repeatedEntries : unused.unknownEntries;
        ++entries;
        // One set serves both kinds because an id is either known or unknown. With catalogue {a},
        // the order {a, a, a, z} gives repeated {a} with 2 entries and unknown {z} with 1.
        if (listed.insert(id).second) (known ? unused.repeated : unused.unknown).push_back(id);
    }
    return unused;
}

std::string UnusedCardIds::description(std::size_t shown) const {
    const auto part = [shown](std::size_t entries, const std::vector<std::string>& ids, std::string_view kind) {
        std::string text = std::to_string(entries) + " " + std::string(kind) + " (";
        for (std::size_t i = 0; i < ids.size() && i < shown; ++i) {
            if (i > 0) text += ", ";
            text += "\"" + clippedUTF8(ids[i], 40) + "\"";
        }
        if (ids.size() > shown) text += ", …";
        return text + ")";
    };
    std::string text;
    if (unknownEntries > 0) text = part(unknownEntries, unknown, "unknown");
    // The separator is needed just after an unknown part; with both counts at zero the text stays
    // empty.
    if (repeatedEntries > 0) text += (text.empty() ? "" : ", ") + part(repeatedEntries, repeated, "repeated");
    return text;
}

}  // namespace pelmox
