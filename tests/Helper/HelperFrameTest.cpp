/*
 * Checks the framing of helper messages: a four-byte big-endian length, then that many bytes of
 * compact JSON, at most 65536. Received bytes go into a decoder through append(), next() is called
 * until it stops returning a frame, and parseHelperMessage() then decides whether the payload is
 * acceptable.
 */
#include <gtest/gtest.h>

#include "Helper/HelperFrame.h"

namespace pelmox {
namespace {

// A message whose compact JSON text is exactly `size` bytes.
nlohmann::json messageOfSize(std::size_t size) {
    // The empty wrapper takes 8 bytes, so a size of 300 gets 292 letters. A size below 8 would
    // wrap around in the unsigned subtraction.
    const std::size_t overhead = std::string(R"({"p":""})").size();
    return {{"p", std::string(size - overhead, 'x')}};
}

TEST(HelperFrameTest, LengthPrefixIsBigEndian) {
    const std::string frame = encodeHelperFrame(messageOfSize(300));
    ASSERT_EQ(frame.size(), 304u);
    // 300 is 0x012c. The explicit length is needed because the literal starts with a zero byte,
    // where a plain C string would end.
    EXPECT_EQ(frame.substr(0, 4), std::string("\x00\x00\x01\x2c", 4));
    EXPECT_EQ(frame.substr(4), messageOfSize(300).dump());
}

TEST(HelperFrameTest, SixtyFourKiBIsTheLargestPayload) {
    const std::string largest = encodeHelperFrame(messageOfSize(65536));
    EXPECT_EQ(largest.substr(0, 4), std::string("\x00\x01\x00\x00", 4));
    HelperFrameDecoder decoder;
    decoder.append(largest);
    std::string payload;
    ASSERT_EQ(decoder.next(payload), HelperFrameDecoder::Status::frame);
    EXPECT_EQ(parseHelperMessage(payload), messageOfSize(65536));

    // One byte over the limit is a length error, while text that is not valid UTF-8 is an invalid
    // argument; the byte 0xff never occurs in UTF-8.
    EXPECT_THROW(encodeHelperFrame(messageOfSize(65537)), std::length_error);
    EXPECT_THROW(encodeHelperFrame({{"text", "\xff"}}), std::invalid_argument);
}

TEST(HelperFrameTest, OversizedHeaderFailsTheStreamForGood) {
    HelperFrameDecoder decoder;
    decoder.append(std::string("\x00\x01\x00\x01", 4));  // 65537 announced, nothing sent yet
    std::string payload;
    EXPECT_EQ(decoder.next(payload), HelperFrameDecoder::Status::oversized);
    EXPECT_TRUE(decoder.failed());
    // A valid frame that follows does not revive the decoder, since after a refused length it
    // cannot know where the next frame begins.
    decoder.append(encodeHelperFrame({{"id", 1}}));
    EXPECT_EQ(decoder.next(payload), HelperFrameDecoder::Status::oversized);

    HelperFrameDecoder huge;
    huge.append(std::string("\xff\xff\xff\xff", 4));
    EXPECT_EQ(huge.next(payload), HelperFrameDecoder::Status::oversized);
}

TEST(HelperFrameTest, FramesSplitAnywhereAreReassembled) {
    const std::string stream = encodeHelperFrame({{"id", 1}, {"method", "ping"}}) +
                               encodeHelperFrame({{"id", 2}, {"method", "getState"}}) +
                               encodeHelperFrame(nlohmann::json::object());
    HelperFrameDecoder decoder;
    std::vector<nlohmann::json> messages;
    std::string payload;
    for (char byte : stream) {
        // Feeding single bytes puts a split at every position, within the length as well as within
        // the payload.
        decoder.append(std::string_view(&byte, 1));
        while (decoder.next(payload) == HelperFrameDecoder::Status::frame) {
            // A payload that fails to parse is stored as null, so it still counts as a message but
            // shows up in the comparisons below.
            messages.push_back(parseHelperMessage(payload).value_or(nullptr));
        }
    }
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]["method"], "ping");
    EXPECT_EQ(messages[1]["id"], 2);
    EXPECT_EQ(messages[2], nlohmann::json::object());
    EXPECT_FALSE(decoder.hasPartialFrame());
}

TEST(HelperFrameTest, TruncatedFramesStayIncomplete) {
    const std::string frame = encodeHelperFrame({{"id", 1}, {"method", "ping"}});
    // The cuts fall inside the length (1 and 3), right after it with no payload yet (4), and one
    // byte before the end.
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{4}, frame.size() - 1}) {
        SCOPED_TRACE(cut);
        HelperFrameDecoder decoder;
        decoder.append(frame.substr(0, cut));
        std::string payload;
        EXPECT_EQ(decoder.next(payload), HelperFrameDecoder::Status::needMore);
        EXPECT_TRUE(decoder.hasPartialFrame());
        EXPECT_FALSE(decoder.failed());
    }
}

TEST(HelperFrameTest, PayloadMustBeAUTF8JSONObject) {
    // The accented letter is accepted as a JSON escape or as UTF-8 bytes, but not as the lone byte
    // 0xe9. Valid JSON is still refused when the top level is an array or a string, or when text
    // follows the object.
    const std::vector<std::pair<std::string, bool>> rows{
        {R"({"id":1})", true},
        {R"({"text":"caf\u00e9"})", true},
        {"{\"text\":\"caf\xc3\xa9\"}", true},
        {"{\"text\":\"caf\xe9\"}", false},
        {R"([{"id":1}])", false},
        {R"("text")", false},
        {"", false},
        {R"({"id":1} trailing)", false},
        {R"({"id":)", false},
    };
    for (const auto& [payload, accepted] : rows) {
        SCOPED_TRACE(payload);
        EXPECT_EQ(parseHelperMessage(payload).has_value(), accepted);
    }
}

}  // namespace
}  // namespace pelmox
