/*
 * Checks the saved dashboard layouts: what the menu offers, and how saving, updating, loading,
 * resetting, renaming and deleting change the settings record. The actions work on the fixture's
 * live settings manager, and most results are then checked on a record read back from the settings
 * file, so a change that stayed in memory would fail. The active preset id links the parts: saving
 * or loading a preset sets it, the menu takes its check mark and "Update" entry from it, and
 * resetting or deleting that preset clears it. The naming rules are checked on plain strings,
 * without settings.
 */
#include "ViewModels/Dashboard/DashboardPresetActions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ViewModelFixture.h"

namespace pelmox {
namespace {

namespace Presets = DashboardPresetActions;
using Ids = std::vector<std::string>;
using Kind = Presets::MenuEntry::Kind;

// Adds short helpers to the shared view model fixture, whose settings manager and defaults file
// are used here. Menu checks read the live settings, while stored() goes through the file.
class DashboardPresetActionsTest : public test::ViewModelFixture {
  protected:
    // The record as last saved.
    PelmoxSettings stored() const {
        // A second UserDefaults on the same file, with its own manager, sees only what was written
        // to disk. The record is returned by value, so it outlives both locals.
        UserDefaults reread(defaults.file());
        SettingsManager fresh(reread);
        return fresh.settings.get();
    }

    std::vector<Kind> menuKinds() const {
        std::vector<Kind> kinds;
        for (const auto& entry : Presets::menuEntries(settings.settings.get())) kinds.push_back(entry.kind);
        return kinds;
    }

    // Saves the live order under a name, with at(0) as the date, and returns the new preset's id.
    // The id also becomes the active one, which later checks depend on.
    UUID save(const std::string& name, const Ids& live) {
        return Presets::saveCurrentLayout(settings, live, name, at(0));
    }
};

TEST_F(DashboardPresetActionsTest, TheMenuOffersWhatApplies) {
    // With no presets there is nothing to pick, update or manage, so only saving and resetting
    // remain.
    EXPECT_EQ(menuKinds(), (std::vector<Kind>{Kind::save, Kind::divider, Kind::reset}));

    // Tiers and positions go into the record before the save because the preset copies them from
    // there. Only the card order comes from the live list passed in.
    settings.settings.modify([](PelmoxSettings& record) {
        record.dashboardCardTiers = {{"battery", "s2x2"}};
        record.dashboardCardPositions = {{"battery", {3, 4}}};
    });
    const UUID work = save("Work", {"a", "b"});
    const auto entries = Presets::menuEntries(settings.settings.get());
    // The later checks index into this order: entry 0 is the preset itself and entry 2 is
    // "Update", after the divider at 1.
    EXPECT_EQ(menuKinds(), (std::vector<Kind>{Kind::preset, Kind::divider, Kind::update, Kind::save, Kind::manage,
                                              Kind::divider, Kind::reset}));
    EXPECT_EQ(entries[0].label, "Work");
    EXPECT_TRUE(entries[0].checked);
    EXPECT_EQ(entries[2].label, "Update \u201CWork\u201D");
    const PelmoxSettings record = stored();
    ASSERT_EQ(record.dashboardPresets.size(), 1u);
    EXPECT_EQ(record.activePresetId, work);
    EXPECT_EQ(record.dashboardPresets[0].cardOrder, (Ids{"a", "b"}));
    EXPECT_EQ(record.dashboardPresets[0].cardTiers, record.dashboardCardTiers);
    EXPECT_EQ(record.dashboardPresets[0].cardPositions, record.dashboardCardPositions);

    // A stale active id: no check mark, no "Update".
    settings.settings.modify([](PelmoxSettings& r) { r.activePresetId = UUID::random(); });
    EXPECT_EQ(menuKinds(), (std::vector<Kind>{Kind::preset, Kind::divider, Kind::save, Kind::manage, Kind::divider,
                                              Kind::reset}));
    EXPECT_FALSE(Presets::menuEntries(settings.settings.get())[0].checked);
    // With an active id that matches no preset, updating must leave the list alone rather than
    // fall back to the first preset.
    Presets::updateActivePreset(settings, {"x"});
    EXPECT_EQ(stored().dashboardPresets[0].cardOrder, (Ids{"a", "b"})) << "nothing updated";
}

TEST_F(DashboardPresetActionsTest, ApplyingSortsTheLiveListAndReplacesTheStoredLayoutWhole) {
    DashboardPreset preset;
    preset.name = "Desk";
    preset.cardOrder = {"C", "X", "A"};
    // The record starts with a tier and a position for "A" that the preset lacks. Loading has to
    // clear them, since merging would leave traces of the previous layout.
    settings.settings.modify([&](PelmoxSettings& record) {
        record.dashboardPresets = {preset};
        record.dashboardCardTiers = {{"A", "full"}};
        record.dashboardCardPositions = {{"A", {1, 2}}};
    });
    // C and A come first, in the preset's order. X is not in the live list and is skipped, and B
    // and D, unknown to the preset, follow in their live order.
    EXPECT_EQ(Presets::loadPreset(settings, preset, {"A", "B", "C", "D"}), (Ids{"C", "A", "B", "D"}));
    const PelmoxSettings record = stored();
    // The stored order is the preset's own, X included, and not the sorted live list returned
    // above.
    EXPECT_EQ(record.dashboardCardOrder, (Ids{"C", "X", "A"}));
    EXPECT_TRUE(record.dashboardCardTiers.empty());
    EXPECT_TRUE(record.dashboardCardPositions.empty());
    EXPECT_EQ(record.activePresetId, preset.id);

    // "Update" right after: the live order, the preset's name, id and date kept.
    Presets::updateActivePreset(settings, {"C", "A", "B", "D"});
    // The update takes the live list as it stands, so X now drops out of the preset and B and D
    // join it.
    EXPECT_EQ(stored().dashboardPresets[0].cardOrder, (Ids{"C", "A", "B", "D"}));
    EXPECT_EQ(stored().dashboardPresets[0].name, "Desk");
    EXPECT_EQ(stored().dashboardPresets[0].id, preset.id);

    // Reset keeps the presets and clears the rest.
    Presets::resetToDefault(settings);
    EXPECT_EQ(stored().dashboardPresets.size(), 1u);
    EXPECT_TRUE(stored().dashboardCardOrder.empty());
    EXPECT_EQ(stored().activePresetId, std::nullopt);
}

TEST_F(DashboardPresetActionsTest, TheNamingSheetTrimsBlanksAndRefusesDuplicatesInAnyCase) {
    struct Case {
        std::string typed;
        std::string trimmed;
        bool duplicate;
        bool canSave;
    };
    // The existing names differ from the typed ones in case, one of them in accented letters, so
    // the comparison must fold more than ASCII.
    const Ids existing{"work", "\u00C9t\u00E9"};
    // Spaces, tabs and the no-break space are trimmed from the ends, but line breaks are kept,
    // even at the ends. A blank name is no duplicate and still cannot be saved.
    for (const Case& c : {Case{"  Work  ", "Work", true, false}, Case{"Work ", "Work", true, false},
                          Case{"\t Home\u00A0", "Home", false, true}, Case{"   ", "", false, false},
                          Case{"", "", false, false}, Case{"\u00E9T\u00C9", "\u00E9T\u00C9", true, false},
                          Case{"Two\nLines", "Two\nLines", false, true}, Case{"\nX\n", "\nX\n", false, true}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Presets::trimmedName(c.typed), c.trimmed);
        // isDuplicate gets the name already trimmed, while canSave gets the raw text and has to
        // trim it itself: "  Work  " is refused against "work".
        EXPECT_EQ(Presets::isDuplicate(c.trimmed, existing), c.duplicate);
        EXPECT_EQ(Presets::canSave(c.typed, existing), c.canSave);
    }
    EXPECT_EQ(Presets::duplicateMessage("Work"), "A preset named \u201CWork\u201D already exists.");
}

TEST_F(DashboardPresetActionsTest, RenameAndDeleteFollowTheManagementRules) {
    // Home is saved second, so it sits at index 1 and is the active preset from here on.
    const UUID work = save("Work", {"a"});
    const UUID home = save("Home", {"a", "b", "c"});
    // The preset being renamed is left out of the duplicate check, otherwise a change of case
    // alone would clash with itself.
    EXPECT_EQ(Presets::commitRename(settings, work, "WORK"), std::nullopt) << "its own name in capitals";
    EXPECT_EQ(stored().dashboardPresets[0].name, "WORK");
    // The message quotes the typed name after trimming, "home", and not the existing spelling
    // "Home". The old name stays stored.
    EXPECT_EQ(Presets::commitRename(settings, work, " home "), "A preset named \u201Chome\u201D already exists.");
    EXPECT_EQ(stored().dashboardPresets[0].name, "WORK");
    // No message does not mean that the name changed: blanks and an unknown id also return
    // nullopt.
    EXPECT_EQ(Presets::commitRename(settings, work, "   "), std::nullopt);
    EXPECT_EQ(stored().dashboardPresets[0].name, "WORK") << "blanks keep the old name";
    EXPECT_EQ(Presets::commitRename(settings, UUID::random(), "Gone"), std::nullopt);
    EXPECT_EQ(Presets::presetSubtitle(stored().dashboardPresets[1], "Dec 15, 2026"), "3 cards \u00B7 Dec 15, 2026");

    // Deleting another preset keeps the active one; deleting the active one clears it.
    ASSERT_EQ(stored().activePresetId, home);
    Presets::deletePreset(settings, work);
    EXPECT_EQ(stored().activePresetId, home);
    EXPECT_EQ(stored().dashboardPresets.size(), 1u);
    Presets::deletePreset(settings, home);
    EXPECT_EQ(stored().activePresetId, std::nullopt);
    EXPECT_TRUE(stored().dashboardPresets.empty());
}

// The subtitle counts the cards in English: one card, never "1 cards".
TEST_F(DashboardPresetActionsTest, PresetSubtitleCountsItsCardsInTheSingularAndThePlural) {
    struct Case {
        Ids order;
        const char* subtitle;
    };
    // One is the only count that takes the singular; zero takes the plural like the rest.
    const Case cases[] = {
        {{}, "0 cards \u00B7 Dec 15, 2026"},
        {{"battery"}, "1 card \u00B7 Dec 15, 2026"},
        {{"battery", "adapter"}, "2 cards \u00B7 Dec 15, 2026"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, "11 cards \u00B7 Dec 15, 2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.size());
        DashboardPreset preset;
        preset.cardOrder = c.order;
        EXPECT_EQ(Presets::presetSubtitle(preset, "Dec 15, 2026"), c.subtitle);
    }
}

}  // namespace
}  // namespace pelmox
