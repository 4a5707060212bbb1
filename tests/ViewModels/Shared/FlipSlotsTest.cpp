/*
 * Checks how a changing number is split into cells, so that a cell keeps its identity token while
 * its character stays the same and gets a new one when it changes. Text is first cut into
 * user-perceived characters, and a per-position delay staggers the cells.
 */
#include <gtest/gtest.h>

#include "ViewModels/Shared/FlipSlots.h"

namespace pelmox {
namespace {

// The source captures this object by address, so it must outlive the source and stay in place.
// Seeding and updating share the one counter, and kept cells use up no token: "128" takes 1 to 3,
// so the changed 9 gets 4.
struct Tokens {
    std::uint64_t next = 1;
    FlipTokenSource source() {
        return [this] { return next++; };
    }
};

std::vector<std::uint64_t> tokensOf(const std::vector<FlipSlot>& slots) {
    std::vector<std::uint64_t> tokens;
    for (const auto& s : slots) tokens.push_back(s.token);
    return tokens;
}

struct UpdateCase {
    const char* from;
    const char* to;
    std::vector<std::uint64_t> tokens;  // seeded tokens are 1...n, new ones follow
};

TEST(FlipSlotsTest, OnlyChangedPositionsGetNewCells) {
    const UpdateCase cases[] = {
        {"128", "129", {1, 2, 4}},
        {"11", "12", {1, 3}},
        {"100", "99", {4, 5}},
        {"99", "100", {3, 4, 5}},
        {"", "42", {1, 2}},
        {"42", "", {}},
        {"7", "7", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        Tokens tokens;
        const auto seeded = seededFlipSlots(c.from, tokens.source());
        const auto updated = updatedFlipSlots(seeded, c.to, tokens.source());
        EXPECT_EQ(tokensOf(updated), c.tokens);
        std::string joined;
        for (const auto& s : updated) joined += s.character;
        EXPECT_EQ(joined, c.to);
    }
}

TEST(FlipSlotsTest, CharactersAreUserPerceived) {
    EXPECT_EQ(userCharacters("\u221212"), (std::vector<std::string>{"\u2212", "1", "2"}));
    EXPECT_EQ(userCharacters("e\u0301x"), (std::vector<std::string>{"e\u0301", "x"}));
    // Two emoji joined by U+200D count as one character, so they would share one cell.
    EXPECT_EQ(userCharacters("\U0001F468\u200D\U0001F469!"),
              (std::vector<std::string>{"\U0001F468\u200D\U0001F469", "!"}));
    EXPECT_TRUE(userCharacters("").empty());
}

TEST(FlipSlotsTest, PositionsStartOneStaggerApart) {
    EXPECT_DOUBLE_EQ(flipDelay(2), 0.056);
    EXPECT_DOUBLE_EQ(flipDelay(3), 0.084);
    EXPECT_EQ(flipDelay(0), 0);
}

}  // namespace
}  // namespace pelmox
