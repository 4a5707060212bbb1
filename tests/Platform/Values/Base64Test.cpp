/*
 * Checks Base64 in both directions: encoding with the standard and URL alphabets, and decoding of
 * the standard one, where unacceptable text gives an empty optional.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Values/Base64.h"

namespace pelmox {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// RFC 4648's test vectors, and the byte values whose letters differ between the alphabets.
TEST(Base64Test, EncodesBothAlphabetsAndDecodesTheStandardOne) {
    const struct {
        std::string plain;
        std::string standard;
        std::string url;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
    };
    // The last row splits into the six-bit values 62, 63, 62, 63, where the alphabets differ. The
    // URL form also drops the padding.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.standard);
        EXPECT_EQ(base64Encoded(bytes(row.plain)), row.standard);
        EXPECT_EQ(base64Encoded(bytes(row.plain), Base64Alphabet::url), row.url);
        EXPECT_EQ(base64Decoded(row.standard), bytes(row.plain));
    }
}

TEST(Base64Test, DecodingSkipsWhiteSpaceAndRefusesAnythingElse) {
    // Spaces and line breaks may stand between groups; the padded group +/8= gives just two bytes.
    EXPECT_EQ(base64Decoded("\n  AAEC\n  +/8=\n"), (std::vector<std::uint8_t>{0, 1, 2, 0xfb, 0xff}));
    // A character outside the alphabet, letters after the padding, and letters of the URL
    // alphabet.
    for (const char* bad : {"AA*A", "Zg==Zg", "Zm9v-_"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64Decoded(bad));
    }
}

}  // namespace
}  // namespace pelmox
