/*
 * Writes the card order of a user's edit into the settings record and drops the active preset once
 * that order departs from it. The overload for grid items only collects their ids and passes them
 * on; the id overload makes both changes within one modify call, then saves.
 */
#include "ViewModels/Dashboard/DashboardLayoutPersistence.h"

#include <algorithm>

#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"

namespace pelmox::DashboardLayoutPersistence {

void persistUserEdit(std::span<const DashboardGridItem> cards, LiveSettings& settingsManager) {
    std::vector<std::string> ids;
    ids.reserve(cards.size());
    for (const DashboardGridItem& card : cards) ids.emplace_back(card.id());
    persistUserEdit(ids, settingsManager);
}

void persistUserEdit(const std::vector<std::string>& ids, LiveSettings& settingsManager) {
    settingsManager.settings.modify([&](PelmoxSettings& record) {
        record.dashboardCardOrder = ids;
        if (!record.activePresetId) return;
        const auto preset = std::find_if(record.dashboardPresets.begin(), record.dashboardPresets.end(),
                                         [&](const DashboardPreset& p) { return p.id == *record.activePresetId; });
        // With a preset order of a, b the ids a, b keep it active, while b, a or a alone clear it.
        if (preset != record.dashboardPresets.end() && preset->cardOrder != ids) record.activePresetId.reset();
    });
    settingsManager.save();
}

}  // namespace pelmox::DashboardLayoutPersistence
