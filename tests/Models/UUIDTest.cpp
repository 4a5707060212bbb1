/*
 * Checks that UUID reads the hyphenated text form in either letter case, writes it in upper case,
 * refuses other shapes and generates distinct version 4 identifiers.
 */
#include "Models/UUID.h"

#include <gtest/gtest.h>

#include <set>

namespace pelmox {
namespace {

TEST(UUIDTest, TextFormIsUpperCaseAndReadsBackInEitherCase) {
    const auto uuid = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUID::fromString(uuid->uuidString()), uuid);
}

TEST(UUIDTest, RejectsAnythingButTheCanonicalShape) {
    const char* rows[] = {
        "",
        "E621E1F8C36C495A93FC0C247A3E6E5F",       // no hyphens
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",    // short
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",  // long
        "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",   // wrong separator
        "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",   // not hex
        "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(UUID::fromString(row));
    }
}

TEST(UUIDTest, RandomIdentifiersAreVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = UUID::random().uuidString();
        // Index 14 opens the third group (8 digits, hyphen, 4 digits, hyphen) and holds the
        // version.
        EXPECT_EQ(text[14], '4') << text;
        // Index 19 opens the fourth group. Its top two bits are fixed at 10, which leaves 8, 9, A
        // and B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace pelmox
