#pragma once

#include <span>
#include <string>
#include <vector>

namespace pelmox {

class LiveSettings;
struct DashboardGridItem;

// Stores the order of a user's edit of the card grid.
namespace DashboardLayoutPersistence {

// Writes the cards' ids as `dashboardCardOrder`; clears `activePresetId` when it names a stored
// preset whose card order differs from them (a stale id naming no preset stays); saves in every
// case. Only the order is compared: the preset's tiers and positions play no part.
void persistUserEdit(std::span<const DashboardGridItem> cards, LiveSettings& settingsManager);
void persistUserEdit(const std::vector<std::string>& ids, LiveSettings& settingsManager);

}  // namespace DashboardLayoutPersistence

}  // namespace pelmox
