/*
 * Feeds hand-written byte buffers and header values straight into the static functions of
 * MCPHTTPTransport, with no socket or running server. The first tests drive parse, which judges a
 * whole buffer and returns a Kind: incomplete while bytes are still due, badRequest, forbidden or
 * unauthorized for a refusal, and request with the parsed fields filled in. The later tests take
 * the rules for Host, Origin, bearer token, content type and path one by one, so a failing parse
 * row can be traced to the rule behind it. The tests share only constants and helpers, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include "Services/MCP/HTTPTestClient.h"
#include "Services/MCP/MCPHTTPTransport.h"

namespace pelmox {
namespace {

using Kind = MCPHTTPTransport::ParseResult::Kind;
using test::httpRequest;

// Has to match the token spelled out in withToken and in the header lines of the tables; changing
// it alone turns the expected requests into unauthorized.
const std::optional<std::string> token = "tok-123";

// Builds a POST that already shows the right token, so a refused row is refused for the header it
// adds. The headers come by value because the token line is appended to the copy, after the row's
// own lines. The body is the two bytes {}, which is why a Content-Length of 2 completes the
// request and 10 leaves it waiting.
std::string withToken(std::vector<std::string> headers) {
    headers.push_back("Authorization: Bearer tok-123");
    return httpRequest("POST /mcp HTTP/1.1", headers, "{}");
}

// Rows with two faults at once pin the order of the checks. A bad length is reported before a
// foreign Origin, a bad Host port or a foreign Origin before a missing token, and chunked encoding
// is refused as badRequest only once the token has matched; without the token the same request is
// unauthorized.
TEST(MCPHTTPParseTest, VettingOrderAndOutcomes) {
    struct Row {
        const char* name;
        // A std::string rather than a C string, so that a row can carry a NUL inside its request.
        std::string buffer;
        Kind kind;
    };
    // The replace calls count within "POST /mcp HTTP/1.1", which is 18 bytes long: offset 6 is the
    // m of /mcp, and 10 to 17 hold the version. The NUL row passes the length 11 because a plain
    // literal would end at the NUL. \xC3 opens a two-byte UTF-8 sequence that \x28 cannot
    // continue. A length of 1048576 is still accepted and, with two body bytes present, gives
    // incomplete; 1048577 is refused without waiting for the body.
    const Row rows[] = {
        {"no blank line yet", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n", Kind::incomplete},
        {"bare LF line ends: refused at once", "POST /mcp HTTP/1.1\nHost: x\n\n{}", Kind::badRequest},
        {"a bare LF before the head is complete", "POST /mcp HTTP/1.1\r\nHost: x\n", Kind::badRequest},
        {"a bare CR", withToken({"X-Note: a\rb"}), Kind::badRequest},
        {"a CR at the end, its LF still to come", "POST /mcp HTTP/1.1\r", Kind::incomplete},
        {"a header line without a colon", withToken({"X-Note"}), Kind::badRequest},
        {"a folded line", withToken({"X-Note: a", "\tcontinued"}), Kind::badRequest},
        {"a NUL in a value", withToken({std::string("X-Note: a\0b", 11)}), Kind::badRequest},
        {"a control character in the request line", withToken({}).replace(6, 1, "\x01"), Kind::badRequest},
        {"HTTP/9.9", withToken({}).replace(10, 8, "HTTP/9.9"), Kind::badRequest},
        {"HTTP/1.0", withToken({}).replace(10, 8, "HTTP/1.0"), Kind::request},
        {"complete", withToken({}), Kind::request},
        {"one-word request line", withToken({}).replace(0, 18, "POST"), Kind::badRequest},
        {"empty line before the request line", "\r\n" + withToken({}), Kind::badRequest},
        {"head not UTF-8", withToken({"X-Name: \xC3\x28"}), Kind::badRequest},
        {"bad content length wins over Origin", withToken({"Origin: x", "Content-Length: nope"}), Kind::badRequest},
        {"negative content length", withToken({"Content-Length: -1"}), Kind::badRequest},
        {"content length above the cap", withToken({"Content-Length: 1048577"}), Kind::badRequest},
        {"huge content length", withToken({"Content-Length: 99999999999999999999999"}), Kind::badRequest},
        {"loopback Origin with the token", withToken({"Origin: http://127.0.0.1"}), Kind::request},
        {"loopback Origin still needs the token",
         httpRequest("POST /mcp HTTP/1.1", {"Origin: http://localhost:8473"}, "{}"), Kind::unauthorized},
        {"one foreign Origin among loopback ones", withToken({"Origin: http://[::1]", "Origin: http://evil.com"}),
         Kind::forbidden},
        {"empty Origin", withToken({"Origin:"}), Kind::forbidden},
        {"Origin before token", httpRequest("POST /mcp HTTP/1.1", {"Origin: x"}, "{}"), Kind::forbidden},
        {"two Host lines", withToken({"Host: 127.0.0.1", "Host: 127.0.0.1"}), Kind::badRequest},
        {"two Host lines, the second foreign", withToken({"Host: 127.0.0.1", "Host: evil.com"}), Kind::badRequest},
        {"Host port not a number", withToken({"Host: localhost:84a3"}), Kind::badRequest},
        {"Host port beyond 65535", withToken({"Host: 127.0.0.1:65536"}), Kind::badRequest},
        {"unclosed IPv6 Host", withToken({"Host: [::1"}), Kind::badRequest},
        {"text after an IPv6 Host", withToken({"Host: [::1]8473"}), Kind::badRequest},
        {"bad Host port wins over the token", httpRequest("POST /mcp HTTP/1.1", {"Host: localhost:x"}, "{}"),
         Kind::badRequest},
        {"two different lengths", withToken({"Content-Length: 2", "Content-Length: 3"}), Kind::badRequest},
        {"the same length twice", withToken({"Content-Length: 2", "Content-Length: 2"}), Kind::request},
        {"space before the colon", withToken({"Content-Length : 2"}), Kind::badRequest},
        {"space inside a name", withToken({"X Pelmox: 1"}), Kind::badRequest},
        {"signed length", withToken({"Content-Length: +2"}), Kind::badRequest},
        {"minus zero", withToken({"Content-Length: -0"}), Kind::badRequest},
        {"foreign Host", withToken({"Host: example.com"}), Kind::forbidden},
        {"Host 127.0.0.2", withToken({"Host: 127.0.0.2:8473"}), Kind::forbidden},
        {"no token", httpRequest("POST /mcp HTTP/1.1", {}, "{}"), Kind::unauthorized},
        {"chunked without token", httpRequest("POST /mcp HTTP/1.1", {"Transfer-Encoding: chunked"}, ""),
         Kind::unauthorized},
        {"chunked with token", withToken({"Transfer-Encoding: gzip, Chunked"}), Kind::badRequest},
        {"chunked flag survives a later line", withToken({"Transfer-Encoding: chunked", "Transfer-Encoding: gzip"}),
         Kind::badRequest},
        {"body still arriving", withToken({"Content-Length: 10"}), Kind::incomplete},
        {"content length of exactly the cap", withToken({"Content-Length: 1048576"}), Kind::incomplete},
    };
    for (const Row& row : rows) {
        // The trace names the row and EXPECT_EQ lets the loop go on, so one run reports every row
        // that fails.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MCPHTTPTransport::parse(row.buffer, token).kind, row.kind);
    }
}

// Shows which header supplies the token. An Authorization line that yields a bearer token is
// decisive, so a wrong one is not rescued by a right x-pelmox-mcp-token. One that yields none, as
// with a tab after Bearer, lets the second header count. A wrong Authorization line followed by a
// right one is accepted.
TEST(MCPHTTPParseTest, TokenCandidates) {
    struct Row {
        std::vector<std::string> headers;
        Kind kind;
    };
    // tok-12 and tok-1234 are one character shorter and longer than the token, so a comparison by
    // prefix in either direction would fail here.
    const Row rows[] = {
        {{"Authorization: Bearer tok-123"}, Kind::request},
        {{"authorization:   BEARER  tok-123  "}, Kind::request},
        {{"x-pelmox-mcp-token: tok-123"}, Kind::request},
        {{"Authorization: Bearer wrong", "X-Pelmox-MCP-Token: tok-123"}, Kind::unauthorized},
        {{"Authorization: Bearer\ttok-123"}, Kind::unauthorized},
        {{"Authorization: Bearer\ttok-123", "x-pelmox-mcp-token: tok-123"}, Kind::request},
        {{"Authorization: Basic dG9rLTEyMw=="}, Kind::unauthorized},
        {{"Authorization: Bearer tok-12"}, Kind::unauthorized},
        {{"Authorization: Bearer tok-1234"}, Kind::unauthorized},
        {{"Authorization: Bearer wrong", "Authorization: Bearer tok-123"}, Kind::request},
    };
    for (const Row& row : rows) {
        // The first header alone labels a row. Two of these labels occur twice, and the expected
        // kind tells those rows apart.
        SCOPED_TRACE(row.headers.front());
        EXPECT_EQ(MCPHTTPTransport::parse(httpRequest("POST /mcp HTTP/1.1", row.headers, "{}"), token).kind,
                  row.kind);
    }
}

// constantTimeEquals calls two empty texts equal, so comparing alone would let an empty header
// match an empty token. The last check guards that case: an empty token counts as none in force.
TEST(MCPHTTPParseTest, WithoutATokenInForceEveryRequestIsRefused) {
    const std::string emptyTokenHeader = httpRequest("POST /mcp HTTP/1.1", {"x-pelmox-mcp-token:"}, "{}");
    EXPECT_EQ(MCPHTTPTransport::parse(withToken({}), std::nullopt).kind, Kind::unauthorized);
    EXPECT_EQ(MCPHTTPTransport::parse(emptyTokenHeader, std::nullopt).kind, Kind::unauthorized);
    EXPECT_EQ(MCPHTTPTransport::parse(emptyTokenHeader, std::string()).kind, Kind::unauthorized);
}

TEST(MCPHTTPParseTest, RequestFieldsAndBodyFraming) {
    // Content-Length is 2, so the body ends after {} and EXTRA stays out of it. The method comes
    // back in upper case, while the path keeps its query; cutting that off is the job of
    // effectivePath.
    auto result = MCPHTTPTransport::parse(
        "post /mcp?x=1 HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
        "x-pelmox-mcp-token: tok-123\r\n\r\n{}EXTRA",
        token);
    ASSERT_EQ(result.kind, Kind::request);
    EXPECT_EQ(result.method, "POST");
    EXPECT_EQ(result.path, "/mcp?x=1");
    EXPECT_EQ(result.body, "{}");
    EXPECT_EQ(result.contentType, "application/json");

    // Without a length the body is whatever followed the head.
    result = MCPHTTPTransport::parse("POST / \r\nx-pelmox-mcp-token: tok-123\r\n\r\n{\"a\"", token);
    // The request line ended in a space, so its version is empty. That is accepted, unlike a
    // version such as HTTP/9.9.
    ASSERT_EQ(result.kind, Kind::request);
    EXPECT_EQ(result.body, "{\"a\"");
    EXPECT_EQ(result.path, "/");
    // A missing header gives no value rather than an empty text.
    EXPECT_FALSE(result.contentType.has_value());

    // Two spaces make an empty path and a version that is none of HTTP's.
    result = MCPHTTPTransport::parse("POST  /mcp\r\nx-pelmox-mcp-token: tok-123\r\n\r\n", token);
    EXPECT_EQ(result.kind, Kind::badRequest);
}

// Judges the host name, not the form: "[::1" without its closing bracket passes here, and
// isWellFormedHost is what refuses it. A missing or empty Host is accepted, but ":8473", a port
// without a name, is not.
TEST(MCPHTTPParseTest, HostCheck) {
    struct Row {
        std::optional<std::string_view> host;
        bool accepted;
    };
    const Row rows[] = {
        {std::nullopt, true},      {"", true},
        {"127.0.0.1", true},       {"127.0.0.1:8473", true},
        {"localhost:8473", true},  {"LocalHost", true},
        {"[::1]:8473", true},      {"[::1", true},
        {"::1", true},             {"127.0.0.2", false},
        {"example.com", false},    {"localhost.evil.com", false},
        {"[::2]:80", false},       {":8473", false},
        {"::ffff:127.0.0.1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host ? std::string(*row.host) : "(none)");
        EXPECT_EQ(MCPHTTPTransport::isLoopbackHost(row.host), row.accepted);
    }
}

TEST(MCPHTTPParseTest, HostFormAndLoopbackOrigins) {
    // Form alone counts here. An empty port and port 0 pass, while letters, a sign or a number
    // beyond the port range fail.
    for (auto [host, wellFormed] : std::initializer_list<std::pair<std::string_view, bool>>{
             {"", true}, {"localhost", true}, {"localhost:8473", true}, {"localhost:", true},
             {"[::1]", true}, {"[::1]:8473", true}, {"::1", true}, {"127.0.0.1:0", true},
             {"localhost:abc", false}, {"localhost:-1", false}, {"localhost:99999", false},
             {"[::1]:x", false}, {"[::1", false}, {"[::1]80", false}}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(MCPHTTPTransport::isWellFormedHost(host), wellFormed);
    }
    // The whole text has to be http, a loopback name and at most a port, with case ignored. A
    // slash, a user name or further text after the host is refused, so matching by prefix would
    // fail these rows. An empty port is refused too, although isWellFormedHost allows it.
    for (auto [origin, loopback] : std::initializer_list<std::pair<std::string_view, bool>>{
             {"http://localhost", true}, {"http://localhost:8473", true}, {"HTTP://LocalHost:1", true},
             {"http://127.0.0.1", true}, {"http://127.0.0.1:65535", true}, {"http://[::1]", true},
             {"http://[::1]:3000", true}, {"", false}, {"null", false}, {"https://localhost", false},
             {"http://localhost/", false}, {"http://localhost:", false}, {"http://localhost:70000", false},
             {"http://localhost.evil.com", false}, {"http://127.0.0.1.evil.com", false},
             {"http://127.0.0.2", false}, {"http://evil.example.com", false}, {"http://[::1]x", false},
             {"http://user@localhost", false}}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(MCPHTTPTransport::isLoopbackOrigin(origin), loopback);
    }
}

TEST(MCPHTTPParseTest, BearerTokenExtraction) {
    struct Row {
        std::optional<std::string_view> value;
        std::optional<std::string> token;
    };
    // The scheme ignores case and needs a space after it, and blanks around the token are dropped,
    // so " BEARER  abc \t" gives abc. A scheme with nothing behind it gives no value, not an empty
    // token.
    const Row rows[] = {
        {std::nullopt, std::nullopt}, {"Bearer abc", "abc"},    {"bearer abc", "abc"},
        {" BEARER  abc \t", "abc"},   {"Bearer", std::nullopt}, {"Bearer ", std::nullopt},
        {"Bearer\tabc", std::nullopt}, {"Basic abc", std::nullopt}, {"Bearerabc", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? std::string(*row.value) : "(none)");
        EXPECT_EQ(MCPHTTPTransport::bearerToken(row.value), row.token);
    }
}

TEST(MCPHTTPParseTest, ConstantTimeEquality) {
    EXPECT_TRUE(MCPHTTPTransport::constantTimeEquals("", ""));
    EXPECT_TRUE(MCPHTTPTransport::constantTimeEquals("abc", "abc"));
    // The texts differ in the last byte alone, so a comparison that stopped early would show here.
    EXPECT_FALSE(MCPHTTPTransport::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(MCPHTTPTransport::constantTimeEquals("abc", "ab"));
    // A shorter text is not padded into equality by zero bytes.
    EXPECT_FALSE(MCPHTTPTransport::constantTimeEquals(std::string("ab\0", 3), "ab"));
}

TEST(MCPHTTPParseTest, ContentTypeAndPath) {
    // The type before the semicolon is trimmed and compared without case, and parameters are
    // ignored. application/json-seq fails because the whole type has to match. A lone semicolon
    // fails although an empty header passes: the header has text but names no type.
    for (auto [type, accepted] : std::initializer_list<std::pair<std::optional<std::string_view>, bool>>{
             {std::nullopt, true}, {"", true}, {"application/json", true},
             {"Application/JSON; charset=utf-8", true}, {" application/json ;", true},
             {"text/plain", false}, {"application/json-seq", false}, {";", false}}) {
        SCOPED_TRACE(type ? std::string(*type) : "(none)");
        EXPECT_EQ(MCPHTTPTransport::isAcceptableContentType(type), accepted);
    }
    EXPECT_EQ(MCPHTTPTransport::effectivePath("/mcp?x=1"), "/mcp");
    EXPECT_EQ(MCPHTTPTransport::effectivePath("/mcp"), "/mcp");
    EXPECT_EQ(MCPHTTPTransport::effectivePath(""), "");
    EXPECT_EQ(MCPHTTPTransport::effectivePath("??"), "");
}

}  // namespace
}  // namespace pelmox
