/*
 * Checks how a stored card order is brought up to date, applied to the cards that are present, and
 * reported on when entries place nothing. Migration replaces retired ids and tells whether it
 * changed anything; applying then puts the named cards first and appends the rest in catalogue
 * order. Stored lists are treated as free text, so the tables include unknown, empty, repeated and
 * very long input. Matching is by whole string and exact case throughout.
 */
#include "ViewModels/Dashboard/DashboardCardOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmox {
namespace {

using Ids = std::vector<std::string>;

TEST(DashboardCardOrderTest, RetiredIdsMergeIntoTheirNewerCards) {
    struct Case {
        const char* name;
        Ids stored;
        Ids migrated;
        bool changed;
    };
    // Retired power ids become one "powerFlow" and retired health ids one "batteryHealth", at the
    // place of the first of them. "batteryLevel" is put directly before "batteryHealth" if the
    // order lacks it, which alone counts as a change. So netPower, systemPower, cycleTrend,
    // healthTrend ends as powerFlow, systemPower, batteryLevel, batteryHealth. Repeats are dropped
    // when something else was migrated, but do not trigger a migration themselves.
    const Case cases[] = {
        {"empty", {}, {}, false},
        {"current ids", {"adapter", "battery"}, {"adapter", "battery"}, false},
        {"power and health", {"netPower", "systemPower", "cycleTrend", "healthTrend"},
         {"powerFlow", "systemPower", "batteryLevel", "batteryHealth"}, true},
        {"power only", {"netPower", "powerIn", "adapter"}, {"powerFlow", "adapter"}, true},
        {"health without level", {"batteryHealth", "adapter"}, {"batteryLevel", "batteryHealth", "adapter"}, true},
        {"health with level", {"batteryHealth", "batteryLevel"}, {"batteryHealth", "batteryLevel"}, false},
        {"retired health with level", {"batteryLevel", "cellHealth"}, {"batteryLevel", "batteryHealth"}, true},
        {"merged id named already", {"powerFlow", "systemLoad", "adapter"}, {"powerFlow", "adapter"}, true},
        {"merged id named after", {"systemLoad", "adapter", "powerFlow"}, {"powerFlow", "adapter"}, true},
        {"health named twice", {"cycleTrend", "batteryHealth", "battery"},
         {"batteryLevel", "batteryHealth", "battery"}, true},
        {"repeats of a migrated order go", {"netPower", "adapter", "adapter"}, {"powerFlow", "adapter"}, true},
        {"repeats alone are not migrated", {"adapter", "adapter"}, {"adapter", "adapter"}, false},
        {"unknown ids stay", {"netPower", "fancyCard", ""}, {"powerFlow", "fancyCard", ""}, true},
        {"case matters", {"NetPower", "netpower"}, {"NetPower", "netpower"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardOrderMigration migration = migratedCardOrder(c.stored);
        EXPECT_EQ(migration.order, c.migrated);
        EXPECT_EQ(migration.changed, c.changed);
        // A migrated order migrates to itself.
        const CardOrderMigration again = migratedCardOrder(migration.order);
        // Without this property a stored order would be reported as changed again on a later load,
        // and could keep shifting.
        EXPECT_FALSE(again.changed);
        EXPECT_EQ(again.order, migration.order);
    }
}

TEST(DashboardCardOrderTest, EveryStoredIdIsReadHoweverLongTheList) {
    Ids stored(5000, "junk");
    // The retired ids sit at the 1000th and 1001st place, so a reader that stops after 1000
    // entries would miss the second. The 4998 "junk" entries shrink to one, which keeps its place
    // in front.
    stored[999] = "netPower";
    stored[1000] = "cycleTrend";
    const CardOrderMigration migration = migratedCardOrder(stored);
    EXPECT_TRUE(migration.changed);
    EXPECT_EQ(migration.order, (Ids{"junk", "powerFlow", "batteryLevel", "batteryHealth"})) << "repeats dropped";

    const std::vector<std::string_view> present{"adapter", "battery"};
    Ids long_(2000, "x");
    // The one useful entry is the last of 2000, behind ids that match no card. "adapter" is not
    // named and therefore follows it.
    long_.back() = "battery";
    EXPECT_EQ(appliedCardOrder(present, long_), (std::vector<std::string_view>{"battery", "adapter"}))
        << "the last entry places its card first";
}

TEST(DashboardCardOrderTest, WhatPlacesNoCardIsNamedOnceWithItsCount) {
    const std::vector<std::string_view> catalogue{"powerFlow", "adapter", "battery", "aiEnergy"};
    struct Case {
        const char* name;
        Ids order;
        std::string description;
    };
    // The count covers occurrences, the brackets list different ids: "bogus", "" and "bogus" are 3
    // unknown under two names. For repeats the first use is valid and not counted, so three times
    // "adapter" is 2 repeated. Names longer than 40 characters are cut there and end in an
    // ellipsis.
    const Case cases[] = {
        {"nothing unused", {"battery", "aiEnergy"}, ""},
        {"unknown", {"battery", "bogus", "", "bogus"}, "3 unknown (\"bogus\", \"\")"},
        {"repeated", {"adapter", "battery", "adapter", "adapter"}, "2 repeated (\"adapter\")"},
        {"both", {"x", "battery", "battery"}, "1 unknown (\"x\"), 1 repeated (\"battery\")"},
        {"long ids clipped", {std::string(100, 'a')}, "1 unknown (\"" + std::string(40, 'a') + "…\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnusedCardIds unused = unusedCardIds(catalogue, c.order);
        // An empty result and an empty description have to agree, so a caller can test either one
        // before reporting.
        EXPECT_EQ(unused.empty(), c.description.empty());
        EXPECT_EQ(unused.description(), c.description);
    }
    Ids many;
    for (int i = 0; i < 20; ++i) many.push_back("card" + std::to_string(i));
    // The argument limits how many names are listed, not the count, which stays at 20; the
    // ellipsis marks the names left out.
    EXPECT_EQ(unusedCardIds(catalogue, many).description(2), "20 unknown (\"card0\", \"card1\", …)");
}

TEST(DashboardCardOrderTest, TheStoredOrderPlacesPresentCardsOnceAndTheRestFollow) {
    const std::vector<std::string_view> catalogue{"powerFlow", "systemPower", "chargeLimit", "adapter", "battery"};
    struct Case {
        const char* name;
        Ids order;
        std::vector<std::string_view> grid;
    };
    // Named cards come first in the stored order and the others follow in catalogue order. An id
    // outside the given list adds nothing, even a real card such as "aiEnergy" that is not in this
    // catalogue, and a repeat leaves the card where it was first named.
    const Case cases[] = {
        {"empty order: the catalogue", {}, catalogue},
        {"named first", {"adapter", "battery"}, {"adapter", "battery", "powerFlow", "systemPower", "chargeLimit"}},
        {"unknown and absent ids add nothing", {"aiEnergy", "battery", "<script>", "adapter"},
         {"battery", "adapter", "powerFlow", "systemPower", "chargeLimit"}},
        {"repeats keep the first place", {"battery", "adapter", "battery", "battery"},
         {"battery", "adapter", "powerFlow", "systemPower", "chargeLimit"}},
        {"whole strings only", {"batter", std::string("battery\0x", 9), "Adapter", "battery "}, catalogue},
        {"every card named", {"battery", "adapter", "chargeLimit", "systemPower", "powerFlow"},
         {"battery", "adapter", "chargeLimit", "systemPower", "powerFlow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appliedCardOrder(catalogue, c.order), c.grid);
    }
}

}  // namespace
}  // namespace pelmox
