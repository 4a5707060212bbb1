#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Settings/DashboardPreset.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class LiveSettings;
struct PelmoxSettings;

// The saved layouts of the dashboard: what the layout preset menu and its two sheets do to the
// settings record. Each action saves the record once it is done. Main thread only.
namespace DashboardPresetActions {

// One entry of the layout preset menu, in the menu's order.
struct MenuEntry {
    enum class Kind { preset, update, save, manage, divider, reset };
    Kind kind = Kind::divider;
    std::string label;               // shown verbatim for a preset
    std::optional<UUID> presetId;    // a preset's own entry
    bool checked = false;            // the active preset
    bool operator==(const MenuEntry&) const = default;
};
inline constexpr std::string_view menuTitle = "Layout Presets";
inline constexpr std::string_view menuHeader = "Drag & drop cards to rearrange, then save your layout";
// Every entry that applies to `settings`; none is ever disabled.
std::vector<MenuEntry> menuEntries(const PelmoxSettings& settings);
// The stored preset `settings.activePresetId` names; none for a stale id.
const DashboardPreset* activePreset(const PelmoxSettings& settings);

// Applies `preset`: its order, positions and tiers replace the stored ones (each map whole), it
// becomes the active preset, and `liveIds` (the grid's list) is sorted stably by the place of
// each id in the preset's order, ids it lacks last. Returns the sorted list.
std::vector<std::string> loadPreset(LiveSettings& settings, const DashboardPreset& preset,
                                    std::vector<std::string> liveIds);
// The active preset takes the grid's order and the stored positions and tiers; keeps its id,
// name and creation date. Nothing (not even a save) without a stored active preset.
void updateActivePreset(LiveSettings& settings, const std::vector<std::string>& liveIds);
// A new preset of the grid's order and the stored positions and tiers, named `name` as given,
// appended and made active. Returns its id.
UUID saveCurrentLayout(LiveSettings& settings, const std::vector<std::string>& liveIds, std::string name,
                       WallTime now);
// Empties the stored order, positions and tiers and the active preset; keeps the presets.
void resetToDefault(LiveSettings& settings);

// --- The naming sheet.
// `name` without the blanks (spaces, tabs and other horizontal spaces) at either end; line
// breaks stay.
std::string trimmedName(std::string_view name);
// Whether a stored name equals the trimmed name apart from letter case; false for an empty one.
bool isDuplicate(std::string_view trimmed, const std::vector<std::string>& existingNames);
bool canSave(std::string_view name, const std::vector<std::string>& existingNames);
// "A preset named “%@” already exists." for the trimmed name.
std::string duplicateMessage(std::string_view trimmed);

// --- The management sheet.
// Renames the preset `id` to the trimmed `editName`. Returns the message to show when another
// preset has that name (nothing stored, the edit stays open); none when the edit ends: renamed
// and saved, or silently for an empty name or a preset no longer stored.
std::optional<std::string> commitRename(LiveSettings& settings, const UUID& id, std::string_view editName);
// Removes the preset; clears the active preset when it was that one; saves in every case.
void deletePreset(LiveSettings& settings, const UUID& id);
// "7 cards · Dec 15, 2026" (and "1 card · …"): the number of ids in the preset's order and its
// creation date as the locale's abbreviated date, given as `date`.
std::string presetSubtitle(const DashboardPreset& preset, std::string_view date);

}  // namespace DashboardPresetActions

}  // namespace pelmox
