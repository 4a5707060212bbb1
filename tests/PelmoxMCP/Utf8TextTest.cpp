/*
 * Checks helpers that work on UTF-8 text: trimming both ends, picking the first non-empty line,
 * and finding a control or space character. The inputs are spelled as byte escapes so that
 * multi-byte spaces and line breaks are covered beside the ASCII ones. Each row is traced, so a
 * failure names the input that caused it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PelmoxMCP/Utf8Text.h"

namespace pelmox {
namespace {

TEST(Utf8TextTest, TrimSetsDifferInLineBreaksOnly) {
    struct Case {
        std::string input;
        std::string spacesTrimmed;
        std::string allTrimmed;
    };
    const std::vector<Case> cases = {
        {" \tx y\t ", "x y", "x y"},
        {"\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80x", "x", "x"},
        {"\nx\r", "\nx\r", "x"},
        {"\x0B\x0C\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "\x0B\x0C\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "x"},
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},  // zero-width space is not Zs
        {" \t ", "", ""},
        {"", "", ""},
        {"\xC3\xBC", "\xC3\xBC", "\xC3\xBC"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(trimSpaces(row.input), row.spacesTrimmed);
        EXPECT_EQ(trimSpacesAndNewlines(row.input), row.allTrimmed);
    }
}

TEST(Utf8TextTest, FirstNonEmptyLineSkipsEmptyPiecesOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // An empty piece is one with no characters at all, so a line of two blanks is returned as it
    // stands. In the third row U+2028, U+0085, vertical tab and form feed each end an empty piece,
    // and U+2029 then ends "x".
    const std::vector<Case> cases = {
        {"a\nb", "a"},
        {"\n\r\n\nthird\nfourth", "third"},
        {"\xE2\x80\xA8\xC2\x85\x0B\x0C" "x\xE2\x80\xA9y", "x"},
        {"  \nb", "  "},
        {"\n\n", ""},
        {"", ""},
        {"last", "last"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(firstNonEmptyLine(row.input), row.expected);
    }
}

TEST(Utf8TextTest, ControlsAndSpacesAnywhereAreFound) {
    // The literal before "b" is split because b is a hex digit and would otherwise become part of
    // the \xA0 escape.
    for (const std::string text : {"a b", "a\tb", "a\x01", "\x7F", "a\xC2\x80", "a\xC2\xA0" "b", "a\xE2\x80\xA8"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(containsControlOrSpace(text));
    }
    // The euro sign contains the byte 0x82, which on its own would be in the control range U+0080
    // to U+009F, so the search has to judge decoded characters, not bytes.
    for (const std::string text : {"abc_-09", "\xC3\xBC\xE2\x82\xAC", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(containsControlOrSpace(text));
    }
}

}  // namespace
}  // namespace pelmox
