/*
 * Checks the fixed catalogue of dashboard cards, the selection of cards that are present for given
 * facts, and the texts, backdrop dots and colours around them. The flow starts at the catalogue:
 * facts filter it into a list of descriptor pointers, and that list becomes the tier support
 * handed on for layout. Order is kept along the way, so several checks compare whole sequences.
 * The theme tests at the end are independent of the catalogue.
 */
#include "ViewModels/Dashboard/DashboardCardCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {
namespace {

// Copies the ids out of the descriptors so that a selection can be compared and searched as plain
// strings. The pointers must not be null.
std::vector<std::string> ids(const std::vector<const DashboardCardDescriptor*>& cards) {
    std::vector<std::string> result;
    for (const auto* card : cards) result.emplace_back(card->id);
    return result;
}

TEST(DashboardCardCatalogueTest, FourteenCardsEachWithItsDefaultAmongItsTiers) {
    const auto& catalogue = dashboardCardCatalogue();
    ASSERT_EQ(catalogue.size(), 14u);
    std::vector<std::string> seen;
    for (const auto& card : catalogue) {
        SCOPED_TRACE(std::string(card.id));
        EXPECT_NE(std::find(card.supportedTiers.begin(), card.supportedTiers.end(), card.defaultTier),
                  card.supportedTiers.end());
        // Tiers are compared by their enum order, so a card has to list them in that order without
        // a step back.
        EXPECT_TRUE(std::is_sorted(card.supportedTiers.begin(), card.supportedTiers.end()));
        // The id is counted before it is added to the list; the other way round it would find
        // itself and fail.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), card.id), 0) << "ids are unique";
        seen.emplace_back(card.id);
        // Compares addresses, not contents: a look-up has to return the catalogue's own entry, and
        // the catalogue has to be the same object on each call.
        EXPECT_EQ(findDashboardCard(card.id), &card);
    }
    EXPECT_EQ(findDashboardCard("habitScore")->title, "Battery Habit");
    EXPECT_EQ(findDashboardCard("habitScore")->defaultTier, CardTier::s1x1);
    EXPECT_EQ(findDashboardCard("energyByApp")->accent, std::nullopt);
    EXPECT_EQ(findDashboardCard("systemPower")->accent, ThemeColors::gold());
    // Whole-string look-ups only.
    for (const char* outside : {"", "battery ", "Battery", "batteryHealth\n", "powerFlowX", "power"}) {
        EXPECT_EQ(findDashboardCard(outside), nullptr) << outside;
    }
}

TEST(DashboardCardCatalogueTest, ConditionalCardsAppearOnlyWhenTheirFactsHold) {
    struct Case {
        const char* name;
        DashboardCardFacts facts;
        std::vector<std::string> conditional;  // present, in catalogue order
    };
    // The flags stand for AI series, sessions, a grade, and the switch that shows the grade. The
    // habit card needs the last two together, so a grade with the switch off adds nothing, and
    // neither does the switch without a grade.
    const Case cases[] = {
        {"nothing", {false, false, false, true}, {}},
        {"AI series", {true, false, false, true}, {"aiEnergy"}},
        {"sessions", {false, true, false, true}, {"recentSessions"}},
        {"grade shown", {false, false, true, true}, {"habitScore"}},
        {"grade hidden", {false, false, true, false}, {}},
        {"switch on, no grade", {false, false, false, true}, {}},
        {"everything", {true, true, true, true}, {"aiEnergy", "recentSessions", "habitScore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto present = ids(presentDashboardCards(c.facts));
        // Of the 14 cards three are conditional, which leaves 11 that are present whatever the
        // facts are.
        EXPECT_EQ(present.size(), 11 + c.conditional.size());
        std::vector<std::string> conditional;
        for (const auto& id : present) {
            // Picks the conditional cards out by their presence rule instead of by name, so a new
            // conditional card would show up here as an unexpected entry.
            if (findDashboardCard(id)->presence != DashboardCardPresence::always) conditional.push_back(id);
        }
        EXPECT_EQ(conditional, c.conditional);
    }
}

TEST(DashboardCardCatalogueTest, TierSupportListsEveryPresentCardInOrder) {
    const auto present = presentDashboardCards({false, false, true, true});
    const auto triples = tierSupport(present);
    ASSERT_EQ(triples.size(), present.size());
    EXPECT_EQ(triples.front().id, "powerFlow");
    EXPECT_EQ(triples.front().supported, (std::vector<CardTier>{CardTier::s2x2, CardTier::full}));
    // The default is the second of the two supported tiers, so it cannot be taken from the front
    // of the list.
    EXPECT_EQ(triples.front().defaultTier, CardTier::full);
    EXPECT_EQ(triples.back().id, "habitScore");
    EXPECT_EQ(triples.back().supported, (std::vector<CardTier>{CardTier::s1x1, CardTier::s2x1}));
}

TEST(DashboardCardCatalogueTest, TheChargeRangeLosesItsPrefixAndItsBlanks) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> shown;
    };
    // The prefix is removed wherever it occurs, and trimming comes after that. "Today: 1% Today:
    // 2%" first becomes " 1%  2%", then loses its leading blank and keeps the two inside. A text
    // with nothing left gives no accessory at all.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"Today: 20% \u2014 80%", "20% \u2014 80%"},
        {"Today:", std::nullopt},
        {" \tToday:  Today:\t ", std::nullopt},
        {"15% \u2014 90%", "15% \u2014 90%"},
        {"  15% \u2014 90%\t", "15% \u2014 90%"},
        {"Today: 1% Today: 2%", "1%  2%"},
        {"\n", "\n"},  // only spaces and tabs are trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        DisplayState display = DisplayState::loading();
        display.dailySocRangeText = c.text;
        display.dailySocRangeColor = ThemeColors::yellow();
        const auto accessory = chargeRangeAccessory(display);
        ASSERT_EQ(accessory.has_value(), c.shown.has_value());
        // The presence of both sides was matched above, so from here on the expected text can be
        // dereferenced as well.
        if (!accessory) continue;
        EXPECT_EQ(accessory->text, *c.shown);
        EXPECT_EQ(accessory->tint, ThemeColors::yellow());
    }
}

TEST(DashboardThemeTest, DotsSitOnEveryGridPointOnePastTheEdges) {
    using DashboardBackdrop::dotCounts;
    // The numbers fit a grid step of 24 with two extra dots: 100 / 24 is 4 whole steps, giving 6,
    // and 50 / 24 is 2, giving 4. A width just under one step, 23.9, has no whole step and gives
    // 2.
    EXPECT_EQ(dotCounts(100, 50), (DashboardBackdrop::DotCounts{6, 4}));
    EXPECT_EQ(dotCounts(24, 24), (DashboardBackdrop::DotCounts{3, 3}));
    EXPECT_EQ(dotCounts(23.9, 0), (DashboardBackdrop::DotCounts{2, 2}));
    // Negative and NaN sizes count as zero steps, and huge ones stop at 1000000 steps. Without
    // these bounds the conversion to a count would be undefined or the drawing loop endless in
    // practice.
    EXPECT_EQ(dotCounts(-5, std::nan("")), (DashboardBackdrop::DotCounts{2, 2}));
    EXPECT_EQ(dotCounts(1e300, 48), (DashboardBackdrop::DotCounts{1000002, 4})) << "bounded";
}

TEST(DashboardThemeTest, TheCardFrameTakesTheAccentOrTheSecondaryTextColour) {
    EXPECT_EQ(DashboardCardStyle::icon(ThemeColors::teal()), ThemeColors::teal());
    // Without an accent the fallback is a colour with separate dark and light variants, so both
    // are checked. The components are compared as written, without a tolerance.
    const Color secondary = DashboardCardStyle::icon(std::nullopt);
    EXPECT_EQ(secondary.dark(), (RGBAColor{0.533, 0.573, 0.651, 1}));
    EXPECT_EQ(secondary.light(), (RGBAColor{0.29, 0.325, 0.416, 1}));
    EXPECT_EQ(DashboardCardStyle::background().dark(), (RGBAColor{0.082, 0.102, 0.141, 1}));
    EXPECT_EQ(DashboardCardStyle::border().dark(), (RGBAColor{1, 1, 1, 0.06}));
    EXPECT_EQ(DashboardCardStyle::border().light(), (RGBAColor{0, 0, 0, 0.07}));
}

}  // namespace
}  // namespace pelmox
