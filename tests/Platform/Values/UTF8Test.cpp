/*
 * Checks the repair and validation of UTF-8 against one table, then the backward search for code
 * point starts. Repair must turn malformed bytes into replacement characters and leave valid text,
 * including NUL, unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(UTF8Test, RepairReplacesEachMaximalSubpart) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // A literal such as "\x80" "b" is split because a hex escape would otherwise take the b as a
    // further digit.
    const std::vector<Case> cases = {
        {"valid text unchanged", "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\x8B", "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\x8B"},
        {"lone continuation byte", "a\x80" "b", "a" + kFFFD + "b"},
        {"truncated sequence then ASCII", "\xE2\x82" "a", kFFFD + "a"},
        {"truncated at the end", "ok\xF0\x9F\x94", "ok" + kFFFD},
        {"overlong form", "\xC0\x80", kFFFD + kFFFD},
        {"surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"invalid byte", "\xFF", kFFFD},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(repairedUTF8(row.input), row.expected);
        EXPECT_TRUE(isValidUTF8(repairedUTF8(row.input)));
        // Input counts as valid exactly when repair has nothing to change.
        EXPECT_EQ(isValidUTF8(row.input), row.input == row.expected);
    }
}

// Walking backwards finds the start of each code point, whatever its length.
TEST(UTF8Test, PreviousStartFindsEachCodePoint) {
    const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\x8B";
    std::vector<std::size_t> starts;
    for (std::size_t end = text.size(); end > 0; end = utf8PreviousStart(text, end)) {
        starts.push_back(utf8PreviousStart(text, end));
    }
    // The text is 10 bytes long with code points of 1, 2, 3 and 4 bytes, so stepping back from 10
    // visits 6, 3, 1 and 0.
    EXPECT_EQ(starts, (std::vector<std::size_t>{6, 3, 1, 0}));
}

}  // namespace
}  // namespace pelmox
