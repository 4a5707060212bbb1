/*
 * Checks the editing of top-off rules at two levels. The first tests call the free editing
 * functions, which take a list and return a new list, a count or a text. The later ones go through
 * a settings manager on a defaults file in a temporary directory, where a rule list reads, writes
 * and announces the rules held in the settings. There the order matters: defaults are prepared
 * first, then the manager is built on them, and a second manager on the same defaults shows what
 * was really stored.
 */
#include "ViewModels/TopOffRules/TopOffRuleList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Models/Settings/SettingsCoder.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using json = nlohmann::json;
using Kind = TopOffRule::Kind;
namespace Editing = TopOffRuleEditing;

// Every call draws a new random id, so a test that needs the same rule twice must keep the object
// rather than call again with the same title.
TopOffRule calendar(const char* title, std::int64_t lead = 30) {
    return TopOffRule::Calendar{UUID::random(), title, lead};
}

TopOffRule place(const char* label, double latitude = 1, double longitude = 2, double radius = 100) {
    return TopOffRule::Geofence{UUID::random(), latitude, longitude, radius, label};
}

// The caps are three calendar rules and one place. Reaching one leaves the other kind open, and a
// list already over a cap still counts as full, so the check must not be for equality.
TEST(TopOffRuleListTest, CapsCountOnlyTheirOwnKind) {
    const std::vector<TopOffRule> threeCalendars{calendar("A"), calendar("B"), calendar("C")};
    const std::vector<TopOffRule> onePlace{place("Home")};
    const std::vector<TopOffRule> overfull{place("Home"), place("Work"), calendar("A"), calendar("B"), calendar("C"),
                                           calendar("D")};
    struct Case {
        const char* name;
        std::vector<TopOffRule> rules;
        bool calendarFull;
        bool placeFull;
    } cases[] = {
        {"empty", {}, false, false},
        {"two calendars", {calendar("A"), calendar("B")}, false, false},
        {"three calendars", threeCalendars, true, false},
        {"one place", onePlace, false, true},
        {"more than the caps, written elsewhere", overfull, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Editing::capReached(c.rules, Kind::calendar), c.calendarFull);
        EXPECT_EQ(Editing::capReached(c.rules, Kind::geofence), c.placeFull);
    }
    // The counter shows the true count and does not clamp it to the cap: four calendar rules read
    // "4 of 3".
    EXPECT_EQ(Editing::counterText(Editing::count(overfull, Kind::calendar), Editing::cap(Kind::calendar)), "4 of 3");
    EXPECT_EQ(Editing::counterText(0, Editing::cap(Kind::geofence)), "0 of 1");
}

// A new rule goes behind every rule of both kinds; removing touches only the rule of that id.
TEST(TopOffRuleListTest, AppendGoesLastAndRemoveKeepsTheOthersInOrder) {
    const TopOffRule g = place("G");
    const TopOffRule a = calendar("A");
    const TopOffRule fresh = calendar("new");
    // The place comes first and the calendar rule second, so the new calendar rule landing third
    // shows that appending does not group by kind. Removing an unknown id gives the same list
    // back.
    const auto added = Editing::appending({g, a}, fresh);
    EXPECT_EQ(added, (std::vector<TopOffRule>{g, a, fresh}));
    EXPECT_EQ(Editing::removing(added, a.id()), (std::vector<TopOffRule>{g, fresh}));
    EXPECT_EQ(Editing::removing(added, g.id()), (std::vector<TopOffRule>{a, fresh}));
    EXPECT_EQ(Editing::removing(added, UUID::random()), added);
    EXPECT_EQ(Editing::ofKind(added, Kind::calendar), (std::vector<TopOffRule>{a, fresh}));
}

// Degrees round to four places, so 48.85837 reads 48.8584, while metres are cut, so 150.7 reads
// 150 and 999.999 reads 999. A value that is not finite, or a radius as large as 1e300, becomes a
// dash in its own place and leaves the rest of the line intact.
TEST(TopOffRuleListTest, PlaceLineRoundsDegreesTruncatesMetresAndGuardsWhatCannotShow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double latitude, longitude, radius;
        const char* expected;
    } cases[] = {
        {48.85837, 2.294481, 150.7, "48.8584, 2.2945 · 150 m"},
        {-33.86781, 151.20736, 100, "-33.8678, 151.2074 · 100 m"},
        {0, 0, 999.999, "0.0000, 0.0000 · 999 m"},
        {1, 2, nan, "1.0000, 2.0000 · —"},
        {1, 2, inf, "1.0000, 2.0000 · —"},
        {1, 2, -inf, "1.0000, 2.0000 · —"},
        {1, 2, 1e300, "1.0000, 2.0000 · —"},
        {nan, inf, 100, "—, — · 100 m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const TopOffRule rule = place("P", c.latitude, c.longitude, c.radius);
        EXPECT_EQ(Editing::placeLine(*rule.geofence()), c.expected);
    }
}

class SettingsRuleListTest : public ::testing::Test {
protected:
    // Both migrations are marked as done before a test builds its manager, so the stored settings
    // are read without them.
    void SetUp() override {
        defaults.set(SettingsManager::containerBordersMigrationKey, true);
        defaults.set(SettingsManager::collapsedSectionsMigrationKey, true);
    }
    // The directory is declared before the defaults because their path is made from it, and so it
    // also outlives them.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
};

// A stored list with one bad place rule: the rule is dropped and logged, every other rule and
// setting survives, and the editor's next write stores the cleaned list.
TEST_F(SettingsRuleListTest, OneBadRuleIsDroppedAndEverythingElseKept) {
    PelmoxSettings old;
    old.pollingInterval = 3;
    old.batteryControlSailingBand = 7;
    old.smartTopOffRules = {calendar("Flight", 45), place("Office", 48.85, 2.29, 150), calendar("Demo", 15),
                            place("Home", 52.5, 13.4, 200)};
    json stored = SettingsCoder::encode(old).object;
    // Only the encoded form is spoiled: index 1 is the "Office" place, and 95 lies beyond the
    // largest latitude of 90.
    stored["smartTopOffRules"][1]["latitude"] = 95.0;
    defaults.set(SettingsManager::key, stored.dump());

    // Capturing has to start before the manager is built, since the stored list is read, and the
    // bad rule logged, during construction.
    LogCapture capture;
    SettingsManager manager(defaults);
    const PelmoxSettings& read = manager.settings.get();
    EXPECT_EQ(read.smartTopOffRules,
              (std::vector<TopOffRule>{old.smartTopOffRules[0], old.smartTopOffRules[2], old.smartTopOffRules[3]}));
    EXPECT_EQ(read.pollingInterval, 3);
    EXPECT_EQ(read.batteryControlSailingBand, 7);
    EXPECT_EQ(capture.count(LogLevel::error, "smartTopOffRules[1].latitude"), 1u);

    TopOffRuleList list = TopOffRuleList::of(manager);
    int changes = 0;
    Subscription watching = list.observe([&] { ++changes; });
    // The write starts from the list as read, which already lacks the bad rule, so removing "Demo"
    // leaves "Flight" and "Home".
    list.write(Editing::removing(list.read(), old.smartTopOffRules[2].id()));
    EXPECT_EQ(changes, 1);
    SettingsManager reloaded(defaults);
    EXPECT_EQ(reloaded.settings.get().smartTopOffRules,
              (std::vector<TopOffRule>{old.smartTopOffRules[0], old.smartTopOffRules[3]}));
}

// Writes of other settings (a slider beside the rule rows) do not announce the rules again;
// a change of the rules does, once.
TEST_F(SettingsRuleListTest, OnlyAChangeOfTheRulesIsAnnounced) {
    SettingsManager manager(defaults);
    const auto list = TopOffRuleList::of(manager);
    int announced = 0;
    const auto watching = list.observe([&announced] { ++announced; });
    // The count is taken after subscribing, so the later comparisons hold whether or not
    // subscribing itself makes a call.
    const int atStart = announced;
    manager.settings.modify([](PelmoxSettings& s) { s.batteryControlSailingBand += 1; });
    manager.settings.modify([](PelmoxSettings& s) { s.textScale = TextScale::xxl; });
    EXPECT_EQ(announced, atStart);
    list.write({calendar("A")});
    EXPECT_EQ(announced, atStart + 1);
    manager.settings.modify([](PelmoxSettings& s) { s.textScale = TextScale::m; });
    EXPECT_EQ(announced, atStart + 1);
}

}  // namespace
}  // namespace pelmox
