#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Settings/SettingsCoder.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

// The dashboard's layout in a settings file damaged by hand, read by the real manager from a real
// defaults file, launch after launch.
class DamagedLayoutSettingsTest : public ::testing::Test {
  protected:
    DamagedLayoutSettingsTest() {
        defaults.set(SettingsManager::containerBordersMigrationKey, true);
        defaults.set(SettingsManager::collapsedSectionsMigrationKey, true);
    }

    void storeWith(const char* field, const json& value) {
        json stored = SettingsCoder::encode(PelmoxSettings()).object;
        stored[field] = value;
        defaults.set(SettingsManager::key, stored.dump());
    }
    json storedObject() const {
        UserDefaults reread(defaults.file());
        return json::parse(reread.string(SettingsManager::key).value());
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
};

// The layout the program holds: the card order, the tiers, and of each preset its name, order
// and tiers.
json heldLayout(const PelmoxSettings& s, std::string_view field) {
    if (field == "dashboardCardOrder") return s.dashboardCardOrder;
    if (field == "dashboardCardTiers") return s.dashboardCardTiers;
    json presets = json::array();
    for (const DashboardPreset& p : s.dashboardPresets) {
        presets.push_back({{"name", p.name}, {"cardOrder", p.cardOrder}, {"cardTiers", p.cardTiers}});
    }
    return presets;
}

// One entry that cannot be read costs that entry alone: the rest is read and used, each dropped
// entry is named in the log, and nothing less than was stored is written back, neither by a save
// of something else nor by the next change of that field.
TEST_F(DamagedLayoutSettingsTest, EachReadableLayoutEntrySurvivesADamagedNeighbour) {
    const json preset = {{"id", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"}, {"name", "Desk"}, {"createdAt", 7e8}};
    const auto withPreset = [&preset](const json& order, const json& tiers) {
        json stored = preset;
        stored["cardOrder"] = order;
        stored["cardTiers"] = tiers;
        return json::array({stored});
    };
    const auto held = [](const json& order, const json& tiers) {
        return json::array({{{"name", "Desk"}, {"cardOrder", order}, {"cardTiers", tiers}}});
    };
    struct Case {
        const char* field;
        json stored;
        json read;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"dashboardCardOrder",
         {"battery", "bogus", "adapter", 42, "lifetimeStats"},
         {"battery", "bogus", "adapter", "lifetimeStats"},
         {"dashboardCardOrder[3]"}},
        {"dashboardCardOrder", {nullptr, {{"id", "battery"}}, "adapter"}, {"adapter"},
         {"dashboardCardOrder[0]", "dashboardCardOrder[1]"}},
        {"dashboardCardTiers",
         {{"battery", "s2x1"}, {"adapter", 7}, {"powerFlow", "full"}},
         {{"battery", "s2x1"}, {"powerFlow", "full"}},
         {"dashboardCardTiers.adapter"}},
        {"dashboardPresets", withPreset({"battery", 3, "adapter"}, json::object()),
         held({"battery", "adapter"}, json::object()), {"dashboardPresets[0].cardOrder[1]"}},
        {"dashboardPresets", withPreset({"battery"}, {{"battery", "s2x1"}, {"adapter", false}}),
         held({"battery"}, {{"battery", "s2x1"}}), {"dashboardPresets[0].cardTiers.adapter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        storeWith(c.field, c.stored);
        LogCapture capture;
        SettingsManager manager(defaults);
        EXPECT_EQ(heldLayout(manager.settings.get(), c.field), c.read);
        for (const std::string& path : c.logged) {
            EXPECT_EQ(capture.count(LogLevel::error, "Setting " + path + " in "), 1u) << path;
        }
        EXPECT_EQ(capture.count(LogLevel::error, "could not be read"), c.logged.size());

        manager.settings.modify([](PelmoxSettings& s) { s.pollingInterval = 5; });
        manager.save();
        EXPECT_EQ(storedObject()[c.field], c.stored) << "kept as stored while unchanged";

        // The next change of the field writes everything that could be read, and the change.
        manager.settings.modify([](PelmoxSettings& s) {
            s.dashboardCardOrder.push_back("habitScore");
            s.dashboardCardTiers["habitScore"] = "s1x1";
            for (DashboardPreset& p : s.dashboardPresets) p.cardOrder.push_back("habitScore");
        });
        manager.save();
        UserDefaults reread(defaults.file());
        const json written = heldLayout(SettingsManager(reread).settings.get(), c.field);
        EXPECT_EQ(written, heldLayout(manager.settings.get(), c.field));
        EXPECT_EQ(written.size(), c.read.size() + (std::string_view(c.field) == "dashboardPresets" ? 0 : 1));
    }
}

// A preset stored without an identifier keeps the one it is given at its first launch, also while
// a neighbour that cannot be read keeps the list as it was stored: the active preset still names
// it at every later launch.
TEST_F(DamagedLayoutSettingsTest, TheActivePresetSurvivesRestartsBesideAPresetThatCannotBeRead) {
    const json desk = {{"name", "Desk"}, {"cardOrder", {"battery", "adapter"}}};
    const json deskWithNullId = {{"name", "Desk"}, {"id", nullptr}, {"cardOrder", {"battery", "adapter"}}};
    const std::pair<json, bool> neighbours[] = {
        {json{{"cardOrder", {"adapter"}}}, false},  // no name
        {json(42), false},                          // no object
        {json{{"name", "Old"}, {"createdAt", "yesterday"}}, false},
        {json{{"name", "Odd"}, {"cardOrder", {"battery", 1}}}, true},  // read without its bad entry
    };
    for (const json& good : {desk, deskWithNullId}) {
        for (const auto& [neighbour, readable] : neighbours) {
            SCOPED_TRACE(good.dump() + " beside " + neighbour.dump());
            storeWith("dashboardPresets", json::array({neighbour, good}));
            UUID applied;
            {
                SettingsManager manager(defaults);
                const auto& presets = manager.settings.get().dashboardPresets;
                const auto found = std::find_if(presets.begin(), presets.end(),
                                                [](const DashboardPreset& p) { return p.name == "Desk"; });
                ASSERT_NE(found, presets.end());
                applied = found->id;
                // Applying the preset makes it the active one.
                manager.settings.modify([&](PelmoxSettings& s) { s.activePresetId = applied; });
                manager.save();
            }
            for (int launch = 0; launch < 2; ++launch) {
                SettingsManager manager(defaults);
                const PelmoxSettings settings = manager.settings.get();
                EXPECT_EQ(settings.activePresetId, applied);
                const auto active = std::find_if(settings.dashboardPresets.begin(), settings.dashboardPresets.end(),
                                                 [&](const DashboardPreset& p) { return p.id == applied; });
                ASSERT_NE(active, settings.dashboardPresets.end()) << "launch " << launch;
                EXPECT_EQ(active->name, "Desk");
            }
            const json stored = storedObject()["dashboardPresets"];
            ASSERT_EQ(stored.size(), 2u);
            json kept = stored[0];
            // A preset read without an entry got its identifier too, and keeps it.
            if (readable) EXPECT_TRUE(kept.is_object() && kept.contains("id") && kept["id"].is_string());
            if (readable) kept.erase("id");
            EXPECT_EQ(kept, neighbour) << "the stored entry stays as it was";
            EXPECT_EQ(stored[1]["id"], applied.uuidString());
        }
    }
}

}  // namespace
}  // namespace pelmox
