/*
 * Runs one table of raw HTTP replies through HttpResponseParser twice, once as a single block and
 * once byte by byte, so that a result depending on how the data was split shows up as a failure.
 * Each row gets a fresh parser, and both tests pass the state of their last feed to a shared
 * check, which first reports the end of the connection where the row asks for it. Status and body
 * are compared only for replies expected to complete.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PelmoxMCP/HttpResponseParser.h"

namespace pelmox {
namespace {

using State = HttpResponseParser::State;

// In rows that do not expect `complete`, `status` and `body` are fillers that `check` never looks
// at.
struct Case {
    const char* name;
    std::string bytes;
    bool peerCloses;  // the connection ends after the bytes
    State expected;
    int status;
    std::string body;
};

// Chunk sizes are hexadecimal: in the row with extension and trailer, `3;ext=1` brings "abc" and
// `A` brings ten bytes, so the body is "abc0123456789" and the trailer stays out of it.
const std::vector<Case>& cases() {
    static const std::vector<Case> rows = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", false, State::complete, 200, "abc"},
        {"header names in any case", "HTTP/1.1 201 Created\r\ncontent-LENGTH:  2 \r\n\r\nhi", false, State::complete, 201,
         "hi"},
        {"no reason phrase", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", false, State::complete, 404, ""},
        {"bytes after the body ignored", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxyz", false, State::complete, 200,
         "x"},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n",
         false, State::complete, 200, "abc0123456789"},
        {"chunked wins over length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n", false,
         State::complete, 200, "z"},
        {"until close", "HTTP/1.1 500 Oops\r\nConnection: close\r\n\r\nall of it", true, State::complete, 500, "all of it"},
        {"interim replies skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n!",
         false, State::complete, 200, "!"},
        {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", false, State::complete, 204, ""},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, State::malformed, 0, ""},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Le", true, State::malformed, 0, ""},
        {"nothing at all", "", true, State::malformed, 0, ""},
        {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true, State::malformed, 0, ""},
        {"not HTTP", "SSH-2.0-x\r\n\r\n", false, State::malformed, 0, ""},
        {"status not three digits", "HTTP/1.1 20 OK\r\n\r\n", false, State::malformed, 0, ""},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n", false, State::malformed, 0, ""},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false,
         State::malformed, 0, ""},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::malformed, 0, ""},
        {"chunk without its CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nabc", false,
         State::malformed, 0, ""},
        {"header line without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, State::malformed, 0, ""},
        {"still waiting", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", false, State::needMore, 0, ""},
    };
    return rows;
}

void check(const Case& row, HttpResponseParser& parser, State state) {
    // The end of the connection can settle a reply either way: a body without a length becomes
    // complete here, while 3 bytes of a promised 10 become malformed.
    if (row.peerCloses) state = parser.finish();
    EXPECT_EQ(state, row.expected);
    if (row.expected != State::complete) return;
    EXPECT_EQ(parser.status(), row.status);
    EXPECT_EQ(parser.body(), row.body);
}

TEST(HttpResponseParserTest, WholeReplyAtOnce) {
    for (const auto& row : cases()) {
        SCOPED_TRACE(row.name);
        HttpResponseParser parser;
        check(row, parser, parser.feed(row.bytes));
    }
}

TEST(HttpResponseParserTest, ReplyOneByteAtATime) {
    for (const auto& row : cases()) {
        SCOPED_TRACE(row.name);
        HttpResponseParser parser;
        // The row without bytes never enters the loop, so it needs a starting state.
        State state = State::needMore;
        // Feeding goes on after the parser has reached its verdict, so the verdict must hold: with
        // length 1 and "xyz", the reply is complete at "x", and "y" and "z" must not change that.
        for (const char byte : row.bytes) state = parser.feed(std::string_view(&byte, 1));
        check(row, parser, state);
    }
}

}  // namespace
}  // namespace pelmox
