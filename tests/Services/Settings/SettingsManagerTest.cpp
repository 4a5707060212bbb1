/*
 * Exercises loading, migrating, saving and resetting a settings record that is kept as JSON text
 * under one key of UserDefaults. A typical test puts a record in the store, constructs a
 * SettingsManager, which loads it in its constructor, and compares the settings in memory with
 * what the store then holds. The constructor can itself save, for instance when a migration flag
 * is missing or a preset has no id, so tests that need a quiet start set both flags first. A
 * LogCapture has to exist before the manager if messages from loading are to be counted.
 */
#include "Services/Settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "Models/Settings/SettingsCoder.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

// Holds the store but no manager, because the constructor does the loading and each test has to
// prepare the stored record before it runs.
class SettingsManagerTest : public ::testing::Test {
protected:
    // The stored record as the manager wrote it.
    json storedObject() const { return json::parse(defaults.string(SettingsManager::key).value()); }
    // Decodes without constructing a manager, whose migrations could rewrite the very record being
    // checked.
    PelmoxSettings storedSettings() const {
        return SettingsCoder::decode(storedObject(), std::chrono::system_clock::now()).settings;
    }
    void store(const json& object) { defaults.set(SettingsManager::key, object.dump()); }
    // Call this before constructing a manager. With both flags present no migration runs, so a
    // save seen during construction must have another cause.
    void setMigrationFlags() {
        defaults.set(SettingsManager::containerBordersMigrationKey, true);
        defaults.set(SettingsManager::collapsedSectionsMigrationKey, true);
    }
    // Marks the stored record so a test can tell whether anything saved since.
    void markStored() { defaults.set(SettingsManager::key, "untouched"); }
    // Any save replaces the mark with JSON text, so even a save of an unchanged record shows. The
    // mark itself is not JSON: storedObject() and storedSettings() throw between markStored() and
    // the next save.
    bool savedSinceMark() const { return defaults.string(SettingsManager::key) != "untouched"; }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
};

TEST_F(SettingsManagerTest, FirstLaunchStoresTheDefaultsAndSetsBothFlags) {
    SettingsManager manager(defaults);
    EXPECT_EQ(manager.settings.get(), PelmoxSettings());
    EXPECT_EQ(storedSettings(), PelmoxSettings());
    EXPECT_EQ(storedObject()["showContainerBorders"], false);
    EXPECT_EQ(storedObject()["collapsedSections"].size(), 20u);
    EXPECT_EQ(defaults.boolean(SettingsManager::containerBordersMigrationKey), true);
    EXPECT_EQ(defaults.boolean(SettingsManager::collapsedSectionsMigrationKey), true);

    // It is stored as JSON text in the defaults file itself.
    UserDefaults reread(dir / "defaults.json");
    // A second UserDefaults on the same path has to read the file, so this proves the record
    // reached the disk and not just the memory of defaults.
    EXPECT_TRUE(reread.string(SettingsManager::key));
}

TEST_F(SettingsManagerTest, MigrationsRunOnceAndLaterChoicesSurvive) {
    // Both values differ from what the migrations produce, and the flags are left unset, so
    // constructing the first manager has to change them: borders go from true to false and the
    // sections from 1 to 20.
    PelmoxSettings old;
    old.showContainerBorders = true;
    old.collapsedSections = {"hero"};
    old.pollingInterval = 4;
    store(SettingsCoder::encode(old).object);
    {
        SettingsManager manager(defaults);
        EXPECT_FALSE(manager.settings.get().showContainerBorders);
        EXPECT_EQ(manager.settings.get().collapsedSections.size(), 20u);
        EXPECT_EQ(manager.settings.get().pollingInterval, 4);
        EXPECT_FALSE(storedSettings().showContainerBorders);
        EXPECT_EQ(storedSettings().collapsedSections.size(), 20u);

        // Undoes what the migrations did, as a person might. If they ran again on the next launch,
        // these two choices would be lost.
        manager.settings.modify([](PelmoxSettings& s) {
            s.showContainerBorders = true;
            s.collapsedSections = {"details"};
        });
        manager.save();
    }
    const std::string before = defaults.string(SettingsManager::key).value();
    SettingsManager again(defaults);
    EXPECT_TRUE(again.settings.get().showContainerBorders);
    EXPECT_EQ(again.settings.get().collapsedSections, std::set<std::string>{"details"});
    EXPECT_EQ(defaults.string(SettingsManager::key), before);  // nothing rewritten
}

TEST_F(SettingsManagerTest, TimeScaleStartsShortButStoredValueWaitsForASave) {
    setMigrationFlags();
    PelmoxSettings old;
    old.historyTimeScale = HistoryTimeScale::sevenDays;
    store(SettingsCoder::encode(old).object);

    SettingsManager manager(defaults);
    // The load changes the scale in memory only. The stored text stays "7d" until the explicit
    // save below turns it into "10m".
    EXPECT_EQ(manager.settings.get().historyTimeScale, HistoryTimeScale::tenMinutes);
    EXPECT_EQ(storedObject()["historyTimeScale"], "7d");
    manager.save();
    EXPECT_EQ(storedObject()["historyTimeScale"], "10m");
}

TEST_F(SettingsManagerTest, OldRecordMissingAFieldKeepsTheUsersOtherValues) {
    setMigrationFlags();
    PelmoxSettings old;
    old.pollingInterval = 1;
    old.temperatureUnit = TemperatureUnit::fahrenheit;
    old.batteryControlEnabled = true;
    old.smartTopOffRules = {TopOffRule::Calendar{UUID::random(), "Flight", 30}};
    json stored = SettingsCoder::encode(old).object;
    stored.erase("showHabitScore");
    stored.erase("heatProtectionHysteresisC");
    store(stored);

    LogCapture capture;
    SettingsManager manager(defaults);
    EXPECT_EQ(manager.settings.get(), old);  // the missing fields hold their defaults anyway
    // A field missing from an older record is normal, so it takes its default without a warning.
    EXPECT_EQ(capture.count(LogLevel::warning), 0u);
}

TEST_F(SettingsManagerTest, UnreadableRecordIsKeptAsACopyAndDefaultsAreUsed) {
    // Without the flags the migrations would save during construction and overwrite the unreadable
    // text that has to stay in place.
    setMigrationFlags();
    // The samples cover bytes that are not UTF-8, text that is not JSON, two truncated records and
    // valid JSON that is not an object. The sixth is a well-formed object refused only for its
    // depth: 100,000 nested arrays against a limit of 64 levels.
    const std::string garbage[] = {"\xFF\xFE not UTF-8", "\x01\x02 not json {", "[1, 2",
                                   "{\"pollingInterval\":", "\"just a string\"",
                                   "{\"lowPowerRules\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}"};
    LogCapture capture;
    for (const std::string& raw : garbage) {
        SCOPED_TRACE(raw.substr(0, 40));
        defaults.set(SettingsManager::key, raw);
        SettingsManager manager(defaults);
        EXPECT_EQ(manager.settings.get(), PelmoxSettings());
        EXPECT_EQ(defaults.string(SettingsManager::key), raw);  // left until something saves
    }
    // One copy is logged for each of the six records although only three are retained: the copies
    // of garbage[0] to garbage[2] are pushed out by the later ones.
    EXPECT_EQ(capture.count(LogLevel::error, "Kept a copy of the unreadable settings"), 6u);
    EXPECT_EQ(capture.count(LogLevel::error, "nested deeper than 64 levels"), 1u);
    // The three most recent copies, oldest first.
    EXPECT_EQ(defaults.value(SettingsManager::unreadableKey),
              json::array({garbage[3], garbage[4], garbage[5]}));
}

TEST_F(SettingsManagerTest, StoredValueThatIsNoTextIsKeptAsACopy) {
    setMigrationFlags();
    // Stores a JSON object where the manager expects a string holding JSON. Its content is not
    // adopted, so the interval of 5 does not reach the settings; the copy keeps the object as its
    // serialised text.
    defaults.set(SettingsManager::key, json{{"pollingInterval", 5}});
    SettingsManager manager(defaults);
    EXPECT_EQ(manager.settings.get(), PelmoxSettings());
    EXPECT_EQ(defaults.value(SettingsManager::unreadableKey),
              json::array({R"({"pollingInterval":5})"}));
}

TEST_F(SettingsManagerTest, BadRuleIsDroppedAndLoggedTheRestKept) {
    setMigrationFlags();
    PelmoxSettings old;
    old.pollingInterval = 3;
    old.lowPowerRules = {LowPowerRule{}, LowPowerRule{}};
    json stored = SettingsCoder::encode(old).object;
    // Spoils only the first of two rules, so the survivor has to be the one at index 1, and the
    // log has to name index 0 as it was in the stored list.
    stored["lowPowerRules"][0]["kind"] = "BatteryHot";
    store(stored);

    LogCapture capture;
    SettingsManager manager(defaults);
    EXPECT_EQ(manager.settings.get().lowPowerRules,
              std::vector<LowPowerRule>{old.lowPowerRules[1]});
    EXPECT_EQ(manager.settings.get().pollingInterval, 3);
    EXPECT_EQ(capture.count(LogLevel::error, "lowPowerRules[0].kind"), 1u);
    // Dropping one rule does not make the whole record unreadable, so no copy is set aside.
    EXPECT_FALSE(defaults.value(SettingsManager::unreadableKey));
}

// A field that cannot be read is named with its reason where the person reads the log (files
// and stderr get the redacted text), and a save the person did not ask for keeps its stored
// text; once the field is changed in the program, the new value is written.
TEST_F(SettingsManagerTest, UnreadFieldsAreNamedAndKeptUntilChangedInTheProgram) {
    // The migration flags are left unset on purpose: the constructor then saves by itself, and
    // that save must not replace the two unreadable values with defaults.
    PelmoxSettings old;
    old.pollingInterval = 3;
    json stored = SettingsCoder::encode(old).object;
    stored["menuBarMode"] = "Huge";
    stored["idlePollingInterval"] = "often";
    store(stored);

    LogCapture capture;
    SettingsManager manager(defaults);  // its migrations save
    EXPECT_EQ(manager.settings.get().menuBarMode, MenuBarMode::wattage);
    EXPECT_EQ(manager.settings.get().pollingInterval, 3);
    std::vector<std::string> lines;
    for (const auto& entry : capture.entries()) {
        if (entry.level == LogLevel::error) lines.push_back(entry.redactedMessage);
    }
    // Stops the test here on a mismatch, since lines[0] and lines[1] are indexed next. The loop
    // also relies on the order, idlePollingInterval before menuBarMode.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& [line, key, value] : {std::tuple{lines[0], "idlePollingInterval", "often"},
                                           std::tuple{lines[1], "menuBarMode", "Huge"}}) {
        EXPECT_NE(line.find(std::string("Setting ") + key + " in " + (dir / "defaults.json").string()),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(value), std::string::npos) << line;
        EXPECT_EQ(line.find("<private>"), std::string::npos) << line;
    }
    EXPECT_EQ(storedObject()["menuBarMode"], "Huge");
    EXPECT_EQ(storedObject()["idlePollingInterval"], "often");
    EXPECT_EQ(storedObject()["collapsedSections"].size(), 20u) << "the migration's own change is stored";

    // Only this field is changed, so the same save writes its new value over "Huge" and still
    // carries the text "often" along for the other one.
    manager.settings.modify([](PelmoxSettings& s) { s.menuBarMode = MenuBarMode::percentage; });
    manager.save();
    EXPECT_EQ(storedSettings().menuBarMode, MenuBarMode::percentage);
    EXPECT_EQ(storedObject()["idlePollingInterval"], "often");
}

TEST_F(SettingsManagerTest, EveryChangePublishesAndOnlySavePersists) {
    setMigrationFlags();
    SettingsManager manager(defaults);
    std::vector<double> seen;
    auto subscription = manager.settings.subscribe(
        [&](const PelmoxSettings& s) { seen.push_back(s.pollingInterval); });
    // Placed after construction, so that only modify() and save() can account for a change to the
    // mark.
    markStored();
    manager.settings.modify([](PelmoxSettings& s) { s.pollingInterval = 7; });
    // A single entry shows that the subscriber was called during modify() and not when it
    // subscribed.
    EXPECT_EQ(seen, std::vector<double>{7});
    EXPECT_FALSE(savedSinceMark());
    manager.save();
    EXPECT_EQ(storedObject()["pollingInterval"], 7);
}

TEST_F(SettingsManagerTest, SaveWritesADefaultInsteadOfANonFiniteNumber) {
    setMigrationFlags();
    SettingsManager manager(defaults);
    LogCapture capture;
    manager.settings.modify([](PelmoxSettings& s) {
        // JSON has no way to write infinity. The field falls back to its default of 30, while
        // showInDock shows that the rest of the record is still saved.
        s.idlePollingInterval = std::numeric_limits<double>::infinity();
        s.showInDock = true;
    });
    manager.save();
    EXPECT_EQ(storedObject()["idlePollingInterval"], 30.0);
    EXPECT_EQ(storedObject()["showInDock"], true);
    EXPECT_EQ(capture.count(LogLevel::error, "idlePollingInterval"), 1u);
}

TEST_F(SettingsManagerTest, FailedSaveIsLoggedAsAnError) {
    // A plain file stands where the path needs a folder, so nothing can be written beneath it.
    std::ofstream(dir / "not-a-directory") << "x";
    UserDefaults unwritable(dir / "not-a-directory" / "defaults.json");
    LogCapture capture;
    SettingsManager manager(unwritable);  // the migrations save
    // The saves made by the migrations have already failed and may have logged the same message.
    // Clearing leaves exactly the one error from the explicit save to count.
    capture.clear();
    manager.save();
    EXPECT_EQ(capture.count(LogLevel::error, "Saving the settings failed"), 1u);
}

TEST_F(SettingsManagerTest, ResetRestoresDefaultsButKeepsFlagsAndDeveloperMode) {
    defaults.set("PelmoxDevMode", true);
    SettingsManager manager(defaults);
    manager.settings.modify([](PelmoxSettings& s) { s.showInMenuBar = false; });
    manager.save();
    // Reset also stores its result: the check of storedSettings() below passes without another
    // save(). Developer mode and the flags live under their own keys, outside the record being
    // reset.
    manager.reset();
    EXPECT_EQ(manager.settings.get(), PelmoxSettings());
    EXPECT_EQ(storedSettings(), PelmoxSettings());
    EXPECT_EQ(defaults.boolean(SettingsManager::containerBordersMigrationKey), true);
    EXPECT_EQ(defaults.boolean(SettingsManager::collapsedSectionsMigrationKey), true);
    EXPECT_EQ(defaults.boolean("PelmoxDevMode"), true);
}

TEST_F(SettingsManagerTest, ReconcileTiersSavesOnlyWhenATierReallyChanges) {
    using Card = SettingsManager::CardTierSupport;
    setMigrationFlags();
    SettingsManager manager(defaults);
    manager.settings.modify([](PelmoxSettings& s) {
        // The "legacy" entry belongs to no card in the steps and has an unknown tier, so it shows
        // that entries for unlisted cards are left alone.
        s.dashboardCardTiers = {{"power", "full"}, {"battery", "s2x1"}, {"legacy", "huge"}};
    });
    manager.save();

    struct Step {
        const char* name;
        std::vector<Card> cards;
        bool saves;
        std::map<std::string, std::string> tiersAfter;
    };
    // The steps share one manager, so each starts from the tiers the previous one left and their
    // order matters. In the third, "full" is not among the tiers of power, so power takes its
    // default s2x1, and the missing devices card is added with s2x2. The fourth supports nothing
    // but has the same default s2x1, so nothing is saved; the fifth has the default s1x1, which
    // differs and is saved.
    const Step steps[] = {
        {"empty list", {}, false, {{"power", "full"}, {"battery", "s2x1"}, {"legacy", "huge"}}},
        {"all supported",
         {{"power", {CardTier::full}, CardTier::full},
          {"battery", {CardTier::s1x1, CardTier::s2x1}, CardTier::s1x1}},
         false,
         {{"power", "full"}, {"battery", "s2x1"}, {"legacy", "huge"}}},
        {"missing and unsupported",
         {{"power", {CardTier::s1x1, CardTier::s2x1}, CardTier::s2x1},
          {"devices", {CardTier::s2x2}, CardTier::s2x2}},
         true,
         {{"power", "s2x1"}, {"battery", "s2x1"}, {"legacy", "huge"}, {"devices", "s2x2"}}},
        {"nothing supported, default already stored",
         {{"power", {}, CardTier::s2x1}},
         false,
         {{"power", "s2x1"}, {"battery", "s2x1"}, {"legacy", "huge"}, {"devices", "s2x2"}}},
        {"nothing supported, default differs",
         {{"power", {}, CardTier::s1x1}},
         true,
         {{"power", "s1x1"}, {"battery", "s2x1"}, {"legacy", "huge"}, {"devices", "s2x2"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        markStored();
        int published = 0;
        // The subscription lives for one pass of the loop, so the count covers this step alone.
        auto subscription = manager.settings.subscribe([&](const PelmoxSettings&) { ++published; });
        manager.reconcileTiers(step.cards);
        EXPECT_EQ(savedSinceMark(), step.saves);
        // Publishing and saving go together: a step that changes no tier must not wake observers
        // either.
        EXPECT_EQ(published > 0, step.saves);
        EXPECT_EQ(manager.settings.get().dashboardCardTiers, step.tiersAfter);
        // After a step that does not save, the key still holds the mark, which cannot be decoded.
        if (step.saves) {
            EXPECT_EQ(storedSettings().dashboardCardTiers, step.tiersAfter);
        }
    }
}

}  // namespace
}  // namespace pelmox

namespace pelmox {
namespace {

// A preset stored without an identifier gets one once, and it is stored, so the active preset
// still names it after the next launch; a malformed preset costs nothing but itself.
TEST_F(SettingsManagerTest, PresetsAreReadOneByOneAndAMissingIdIsStoredOnce) {
    // With no migration left to run, a save during construction can only come from the id that was
    // assigned.
    setMigrationFlags();
    PelmoxSettings old;
    old.pollingInterval = 3;
    json stored = SettingsCoder::encode(old).object;
    stored["dashboardPresets"] = json::array({json{{"name", "Desk"}, {"cardOrder", {"battery"}}}});
    store(stored);
    // Kept outside the blocks so that the id from the first manager can be compared with what a
    // second one loads.
    UUID assigned;
    {
        SettingsManager manager(defaults);
        ASSERT_EQ(manager.settings.get().dashboardPresets.size(), 1u);
        assigned = manager.settings.get().dashboardPresets[0].id;
        EXPECT_EQ(storedSettings().dashboardPresets.at(0).id, assigned) << "stored at once";
    }
    {
        SettingsManager next(defaults);
        EXPECT_EQ(next.settings.get().dashboardPresets.at(0).id, assigned) << "the next launch reads the same id";
    }

    // The first preset has no name and is dropped. The second lacks an id and a card order but is
    // kept, so of these fields only the name is shown to be required.
    stored["dashboardPresets"] = json::array({json{{"cardOrder", {"battery"}}}, json{{"name", "Kept"}}});
    store(stored);
    LogCapture capture;
    SettingsManager manager(defaults);
    ASSERT_EQ(manager.settings.get().dashboardPresets.size(), 1u);
    EXPECT_EQ(manager.settings.get().dashboardPresets[0].name, "Kept");
    EXPECT_EQ(manager.settings.get().pollingInterval, 3);
    EXPECT_EQ(capture.count(LogLevel::error, "dashboardPresets[0]"), 1u);
}

}  // namespace
}  // namespace pelmox
