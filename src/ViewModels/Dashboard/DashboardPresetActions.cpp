/*
 * Builds the layout preset menu from the settings record and carries out the edits its entries and
 * sheets ask for. Edits go through modify on the published record and are followed by one save,
 * except that an update or a rename with nothing to store returns before both. The grid's card
 * list is not reached from here: callers pass its ids in, and loading a preset hands back the
 * sorted ids. Text typed as a name is trimmed before it is compared with the stored names, which
 * ignores letter case.
 */
#include "ViewModels/Dashboard/DashboardPresetActions.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "Models/CountText.h"
#include "Models/Settings/LiveSettings.h"
#include "Models/TextCase.h"
#include "Platform/Values/UTF8.h"

namespace pelmox::DashboardPresetActions {
namespace {

using Kind = MenuEntry::Kind;

// The blanks of a line: space, tab and the Unicode space separators; not line breaks.
bool isHorizontalBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Returns end() when no preset has the id. Callers here dereference the result directly, so they
// must first establish that the preset is stored.
std::vector<DashboardPreset>::iterator findPreset(PelmoxSettings& record, const UUID& id) {
    return std::find_if(record.dashboardPresets.begin(), record.dashboardPresets.end(),
                        [&](const DashboardPreset& preset) { return preset.id == id; });
}

}  // namespace

const DashboardPreset* activePreset(const PelmoxSettings& settings) {
    if (!settings.activePresetId) return nullptr;
    const auto found = std::find_if(settings.dashboardPresets.begin(), settings.dashboardPresets.end(),
                                    [&](const DashboardPreset& preset) { return preset.id == *settings.activePresetId; });
    // The pointer leads into the vector of `settings`, so it holds only while that record lives
    // and its preset list is unchanged.
    return found == settings.dashboardPresets.end() ? nullptr : &*found;
}

std::vector<MenuEntry> menuEntries(const PelmoxSettings& settings) {
    std::vector<MenuEntry> entries;
    for (const DashboardPreset& preset : settings.dashboardPresets) {
        // An unset activePresetId equals no id, so without an active preset no entry is checked.
        entries.push_back({Kind::preset, preset.name, preset.id, preset.id == settings.activePresetId});
    }
    // A default-made entry is a divider. With two presets, one of them active, the menu is both
    // presets, divider, update, save, manage, divider, reset; without presets it is save, divider,
    // reset.
    if (!settings.dashboardPresets.empty()) entries.push_back({});
    if (const DashboardPreset* active = activePreset(settings)) {
        entries.push_back({Kind::update, "Update \u201C" + active->name + "\u201D", {}});
    }
    entries.push_back({Kind::save, "Save Current Layout\u2026", {}});
    if (!settings.dashboardPresets.empty()) entries.push_back({Kind::manage, "Manage Presets\u2026", {}});
    entries.push_back({});
    entries.push_back({Kind::reset, "Reset to Default", {}});
    return entries;
}

std::vector<std::string> loadPreset(LiveSettings& settings, const DashboardPreset& preset,
                                    std::vector<std::string> liveIds) {
    // Four changes of the published record, as four edits would be.
    settings.settings.modify([&](PelmoxSettings& record) { record.dashboardCardOrder = preset.cardOrder; });
    settings.settings.modify([&](PelmoxSettings& record) { record.dashboardCardPositions = preset.cardPositions; });
    settings.settings.modify([&](PelmoxSettings& record) { record.dashboardCardTiers = preset.cardTiers; });
    settings.settings.modify([&](PelmoxSettings& record) { record.activePresetId = preset.id; });
    const auto place = [&](const std::string& id) {
        const auto found = std::find(preset.cardOrder.begin(), preset.cardOrder.end(), id);
        return found == preset.cardOrder.end() ? std::numeric_limits<std::ptrdiff_t>::max()
                                               : std::distance(preset.cardOrder.begin(), found);
    };
    // Ids the preset lacks share the largest place, and the stable sort keeps their order among
    // themselves: for a preset order of c, a the live ids a, b, d, c become c, a, b, d.
    std::stable_sort(liveIds.begin(), liveIds.end(),
                     [&](const std::string& a, const std::string& b) { return place(a) < place(b); });
    settings.save();
    return liveIds;
}

void updateActivePreset(LiveSettings& settings, const std::vector<std::string>& liveIds) {
    // This check is what allows the edit below to dereference both activePresetId and the found
    // preset; a stale id ends here.
    if (!activePreset(*settings.settings.snapshot())) return;
    settings.settings.modify([&](PelmoxSettings& record) {
        const auto preset = findPreset(record, *record.activePresetId);
        preset->cardOrder = liveIds;
        preset->cardPositions = record.dashboardCardPositions;
        preset->cardTiers = record.dashboardCardTiers;
    });
    settings.save();
}

UUID saveCurrentLayout(LiveSettings& settings, const std::vector<std::string>& liveIds, std::string name,
                       WallTime now) {
    DashboardPreset preset;
    preset.name = std::move(name);
    preset.cardOrder = liveIds;
    preset.createdAt = now;
    // Positions and tiers are filled in before push_back, which stores a copy: setting them later
    // would not reach the record. The name goes in untrimmed and unchecked, so callers wanting
    // those rules apply trimmedName and canSave first.
    settings.settings.modify([&](PelmoxSettings& record) {
        preset.cardPositions = record.dashboardCardPositions;
        preset.cardTiers = record.dashboardCardTiers;
        record.dashboardPresets.push_back(preset);
        record.activePresetId = preset.id;
    });
    settings.save();
    return preset.id;
}

void resetToDefault(LiveSettings& settings) {
    settings.settings.modify([](PelmoxSettings& record) { record.dashboardCardOrder.clear(); });
    settings.settings.modify([](PelmoxSettings& record) { record.dashboardCardPositions.clear(); });
    settings.settings.modify([](PelmoxSettings& record) { record.dashboardCardTiers.clear(); });
    settings.settings.modify([](PelmoxSettings& record) { record.activePresetId.reset(); });
    settings.save();
}

std::string trimmedName(std::string_view name) {
    std::size_t first = 0;
    // Goes by code points rather than bytes, since a blank such as U+3000 takes three bytes. An
    // invalid sequence ends the trimming and stays in the name.
    while (first < name.size()) {
        const DecodedUTF8 point = decodeUTF8(name, first);
        if (!point.valid || !isHorizontalBlank(point.codePoint)) break;
        first += point.length;
    }
    std::size_t last = name.size();
    while (last > first) {
        const std::size_t start = utf8PreviousStart(name, last);
        const DecodedUTF8 point = decodeUTF8(name, start);
        // The length test requires the decoded character to end exactly at `last`; otherwise stray
        // bytes follow it and must not be cut off with it. For a name of blanks alone `first` is
        // already at the end, this loop never runs and the result is empty.
        if (!point.valid || start + point.length != last || !isHorizontalBlank(point.codePoint)) break;
        last = start;
    }
    return std::string(name.substr(first, last - first));
}

bool isDuplicate(std::string_view trimmed, const std::vector<std::string>& existingNames) {
    if (trimmed.empty()) return false;
    return std::any_of(existingNames.begin(), existingNames.end(),
                       [&](const std::string& existing) { return caseInsensitiveEqual(existing, trimmed); });
}

bool canSave(std::string_view name, const std::vector<std::string>& existingNames) {
    // Trims by itself, so it takes the raw text of the field, whereas isDuplicate expects text
    // already trimmed.
    const std::string trimmed = trimmedName(name);
    return !trimmed.empty() && !isDuplicate(trimmed, existingNames);
}

std::string duplicateMessage(std::string_view trimmed) {
    return "A preset named \u201C" + std::string(trimmed) + "\u201D already exists.";
}

std::optional<std::string> commitRename(LiveSettings& settings, const UUID& id, std::string_view editName) {
    const std::string name = trimmedName(editName);
    // A reference into the current record, read only before the modify below.
    const auto& presets = settings.settings.get().dashboardPresets;
    const bool stored =
        std::any_of(presets.begin(), presets.end(), [&](const DashboardPreset& preset) { return preset.id == id; });
    if (name.empty() || !stored) return std::nullopt;
    const bool taken = std::any_of(presets.begin(), presets.end(), [&](const DashboardPreset& preset) {
        // Leaving out the preset's own id lets a rename change letter case alone, such as "Work"
        // to "work".
        return preset.id != id && caseInsensitiveEqual(preset.name, name);
    });
    if (taken) return duplicateMessage(name);
    settings.settings.modify([&](PelmoxSettings& record) { findPreset(record, id)->name = name; });
    settings.save();
    return std::nullopt;
}

void deletePreset(LiveSettings& settings, const UUID& id) {
    settings.settings.modify([&](PelmoxSettings& record) {
        std::erase_if(record.dashboardPresets, [&](const DashboardPreset& preset) { return preset.id == id; });
        // Runs even when no preset was removed, so a stale active id equal to `id` is cleared too.
        if (record.activePresetId == id) record.activePresetId.reset();
    });
    settings.save();
}

std::string presetSubtitle(const DashboardPreset& preset, std::string_view date) {
    return countedNoun(static_cast<std::int64_t>(preset.cardOrder.size()), "card") + " \u00B7 " + std::string(date);
}

}  // namespace pelmox::DashboardPresetActions
