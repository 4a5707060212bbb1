#include "ViewModels/Dashboard/DashboardCardOrder.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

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
    std::erase_if(order, [&seen](const std::string& id) { return !seen.insert(id).second; });
    return order;
}

}  // namespace

CardOrderMigration migratedCardOrder(std::span<const std::string> stored) {
    const auto order = stored.first(std::min(stored.size(), maximumStoredCardIds));
    const bool retiredPower = std::any_of(order.begin(), order.end(),
                                          [](const std::string& id) { return isOneOf(id, retiredPowerIds); });
    const bool retiredHealth = std::any_of(order.begin(), order.end(),
                                           [](const std::string& id) { return isOneOf(id, retiredHealthIds); });
    const bool hasHealth = names(order, batteryHealthId);
    const bool hasLevel = names(order, batteryLevelId);
    if (!retiredPower && !retiredHealth && (!hasHealth || hasLevel)) {
        return {std::vector<std::string>(order.begin(), order.end()), false};
    }
    std::vector<std::string> result = mergedRetiredIds(order);
    if ((hasHealth || retiredHealth) && !hasLevel) {
        // A health id is always there by now: named, or merged from a retired one.
        const auto health = std::find(result.begin(), result.end(), batteryHealthId);
        result.insert(health, std::string(batteryLevelId));
    }
    return {withoutRepeats(std::move(result)), true};
}

std::vector<std::string_view> appliedCardOrder(std::span<const std::string_view> present,
                                               std::span<const std::string> order) {
    const auto read = order.first(std::min(order.size(), maximumStoredCardIds));
    std::vector<std::string_view> result;
    result.reserve(present.size());
    const auto placed = [&result](std::string_view id) {
        return std::find(result.begin(), result.end(), id) != result.end();
    };
    for (const std::string& id : read) {
        const auto card = std::find(present.begin(), present.end(), std::string_view(id));
        if (card != present.end() && !placed(*card)) result.push_back(*card);
    }
    for (const std::string_view id : present) {
        if (!placed(id)) result.push_back(id);
    }
    return result;
}

}  // namespace pelmox
