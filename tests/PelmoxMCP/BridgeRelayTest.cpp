// End-to-end: the real pelmox-mcp against a stub endpoint on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PelmoxMCP/BridgeFixture.h"
#include "PelmoxMCP/ForeignListener.h"
#include "PelmoxMCP/StdioBridge.h"
#include "PelmoxMCP/StubHttpServer.h"

namespace pelmox::test {
namespace {

using Kind = StubReply::Kind;

// Sends the posted body back, so the bridge's output also shows what it posted.
StubReply echoBody(const ReceivedRequest& request) { return StubReply::http(200, request.body); }

class BridgeRelayTest : public BridgeFixture {
protected:
    // Failures to relay are reported as JSON on standard output, so the exit status stays zero and
    // standard error stays empty even when the endpoint misbehaves.
    void expectCleanExit(const ChildRun& run) {
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");  // the bridge never writes to standard error
    }
};

// One input line, the reply it meets and the exact output, line feed included. An empty
// expectedOut means silence.
struct RelayCase {
    const char* name;
    StubReply reply;
    std::string line;
    std::string expectedOut;
};

// A body that arrives is relayed whatever the status, followed by a line feed: 500 with "server
// says no" comes out as that text. A failure status with an empty body becomes an error line if
// the input is an object with an id, even a null one, and silence otherwise. A reply that is
// missing, broken or not HTTP gives the connection error, again only where there is an id.
TEST_F(BridgeRelayTest, EachReplyBecomesTheRightLineOrSilence) {
    const std::string request1 = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string notification = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
    const std::string result1 = R"({"jsonrpc":"2.0","id":1,"result":{}})";
    // The raw replies test the framing. In the chunked one, pieces of 5 and 3 bytes join into
    // {"id":1}. In the one cut short, 50 bytes are announced and 2 arrive, so the fragment is
    // dropped and the request counts as unanswered.
    const std::vector<RelayCase> cases = {
        {"200 body relayed", StubReply::http(200, result1), request1, result1 + "\n"},
        {"202 to a notification is silent", StubReply::http(202, ""), notification, ""},
        {"401 without body, string id", StubReply::http(401, "", "WWW-Authenticate: Bearer\r\n"),
         R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})",
         "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"error\":{\"code\":-32603,\"message\":\"Pelmox MCP server rejected the "
         "request (401 Unauthorized). The MCP token may be stale \xE2\x80\x94 reopen Pelmox or reconfigure the MCP "
         "server in Settings.\"}}\n"},
        {"401 to a notification is silent", StubReply::http(401, ""), notification, ""},
        {"404 without body", StubReply::http(404, ""), R"({"jsonrpc":"2.0","id":3,"method":"x"})",
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"Pelmox MCP server returned HTTP 404."}})"
         "\n"},
        {"500 with body relayed as is", StubReply::http(500, "server says no"), request1, "server says no\n"},
        {"401 with body relayed as is", StubReply::http(401, R"({"e":1})"), request1, "{\"e\":1}\n"},
        {"body ending in a line feed gets one more", StubReply::http(200, "{\"id\":1}\n"), request1,
         "{\"id\":1}\n\n"},
        {"204 to a request is silent", StubReply::raw("HTTP/1.1 204 No Content\r\n\r\n"), request1, ""},
        {"batch meeting an empty failure is silent", StubReply::http(500, ""), "[" + request1 + "]", ""},
        {"batch answered", StubReply::http(200, "[" + result1 + "]"), "[" + request1 + "]", "[" + result1 + "]\n"},
        {"null id still counts as present", StubReply::http(503, ""), R"({"jsonrpc":"2.0","id":null})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Pelmox MCP server returned HTTP 503."}})"
         "\n"},
        {"redirect is not followed", StubReply::http(302, "", "Location: /elsewhere\r\n"), R"({"id":4})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32603,"message":"Pelmox MCP server returned HTTP 302."}})"
         "\n"},
        {"non-JSON line posted, parse error relayed",
         StubReply::http(200, R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"),
         "this is not json", R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})" "\n"},
        {"non-JSON line meeting an empty failure is silent", StubReply::http(400, ""), "not json", ""},
        {"body that is not UTF-8 relayed with replacements", StubReply::http(200, "{\"x\":\"\xFF\xFE\"}"), request1,
         "{\"x\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}\n"},
        {"chunked body", StubReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"id\"\r\n3\r\n:1}\r\n0\r\n\r\n"),
         request1, "{\"id\":1}\n"},
        {"body delimited by the close", StubReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"id\":9}"), request1,
         "{\"id\":9}\n"},
        {"interim 100 skipped", StubReply::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"),
         request1, "{}\n"},
        {"closed without a reply", {Kind::closeAtOnce, ""}, R"({"jsonrpc":"2.0","id":5})", connectionErrorLine("5")},
        {"closed without a reply, notification", {Kind::closeAtOnce, ""}, notification, ""},
        {"reply that is not HTTP", StubReply::raw("SSH-2.0-Other\r\n\r\n"), R"({"id":6})", connectionErrorLine("6")},
        {"body cut short", StubReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{}"), R"({"id":7})",
         connectionErrorLine("7")},
    };
    writeToken("tok\n");  // a token was written: a 401 means that it is stale
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh server for every row makes its request count that row's own. The handler may
        // refer to the row because the server is gone before the loop moves on.
        StubHttpServer server([&row](const ReceivedRequest&) { return row.reply; });
        pointAt(server.port());
        const ChildRun run = runBridge(row.line + "\n");
        expectCleanExit(run);
        EXPECT_EQ(run.out, row.expectedOut);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);  // posted once: no retry, no redirect
        // The line feed that ends the input line is not part of the posted body.
        EXPECT_EQ(requests[0].body, row.line);
    }
}

// A home where no token was written: the refusal says so instead of calling a token stale.
TEST_F(BridgeRelayTest, A401WithoutATokenOfThisUserSaysNoneWasWritten) {
    StubHttpServer server([](const ReceivedRequest&) { return StubReply::http(401, ""); });
    // No token is written here, which is what selects the other wording of the 401 error.
    pointAt(server.port());
    const ChildRun run = runBridge(R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})" "\n");
    expectCleanExit(run);
    EXPECT_EQ(run.out, "{\"jsonrpc\":\"2.0\",\"id\":8,\"error\":{\"code\":-32603,\"message\":\"Pelmox MCP server "
                       "rejected the request (401 Unauthorized): no MCP token was written for this user. Turn the MCP "
                       "server on in Pelmox (Settings \xE2\x86\x92 MCP Server), which writes it, and try again.\"}}\n");
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().header("Authorization"), std::nullopt);
}

TEST_F(BridgeRelayTest, RequestCarriesExactlyTheAgreedHeadersAndTheTrimmedLine) {
    StubHttpServer server([](const ReceivedRequest&) { return StubReply::http(200, "{}"); });
    pointAt(server.port(), "/mcp");
    writeToken("tok-123\n");
    // The blanks around the line must go, while those between its members must stay: the line is
    // trimmed, not reformatted.
    const ChildRun run = runBridge(" \t {\"id\":1, \"method\":\"a b\"}\t  \n");
    expectCleanExit(run);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& request = requests[0];
    EXPECT_EQ(request.requestLine, "POST /mcp HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json, text/event-stream");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-123");
    // Compares the announced length with the body that arrived, so counting the untrimmed line
    // would be noticed.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.header("Origin"), std::nullopt);
    EXPECT_EQ(request.body, "{\"id\":1, \"method\":\"a b\"}");
}

// The input line and the id as it must appear in the error line. An empty literal stands for no
// error line.
struct IdCase {
    std::string line;
    std::string literal;
};

// Each error line must be exactly one valid JSON line carrying the request's own id.
TEST_F(BridgeRelayTest, ErrorLinesCarryTheIdLiteralOfEachLine) {
    const std::vector<IdCase> cases = {
        {R"({"id":7})", "7"},
        {R"({"id":-12})", "-12"},
        {R"({"id":1.5})", "1.5"},
        {R"({"id":18446744073709551615})", "18446744073709551615"},
        {R"({"id":"a"})", R"("a")"},
        {R"({"id":"say \"hi\""})", R"("say \"hi\"")"},
        {R"({"id":"back\\slash"})", R"("back\\slash")"},
        {R"({"id":"tab\there"})", R"("tab\there")"},
        {R"({"id":"line\nbreak"})", R"("line\nbreak")"},
        {R"({"id":"nul\u0000bell\u0007"})", R"("nul\u0000bell\u0007")"},
        {"{\"id\":\"\xC3\xBCn\xC3\xAF \xE2\x82\xAC\"}", "\"\xC3\xBCn\xC3\xAF \xE2\x82\xAC\""},
        {R"({"id":"\u00fc"})", "\"\xC3\xBC\""},
        {R"({"id":true})", "null"},
        {R"({"id":false})", "null"},
        {R"({"id":null})", "null"},
        {R"({"id":[1]})", "null"},
        {R"({"id":{"a":1}})", "null"},
        {R"({"method":"x"})", ""},  // a notification: no line at all
        {R"([{"id":1}])", "null"},
        {"not json", "null"},
        {R"("just a string")", "null"},
        {R"({"id":1} trailing)", "null"},
    };
    // Closing every connection without a reply sends each line down the same error path, leaving
    // the id as the only difference.
    StubHttpServer server([](const ReceivedRequest&) { return StubReply{Kind::closeAtOnce, ""}; });
    pointAt(server.port());
    std::string input;
    // All lines go to one bridge process, so comparing the whole output also checks the order of
    // the errors and that no line disturbs the next.
    for (const auto& row : cases) input += row.line + "\n";
    const ChildRun run = runBridge(input);
    expectCleanExit(run);

    std::string expected;
    for (const auto& row : cases) {
        if (!row.literal.empty()) expected += connectionErrorLine(row.literal);
    }
    EXPECT_EQ(run.out, expected);
}

TEST_F(BridgeRelayTest, BlankLinesAreSkippedAndLineEndingsRemoved) {
    StubHttpServer server(echoBody);
    pointAt(server.port());
    // Nine lines go in and four are posted. The first five hold nothing but white space, Unicode
    // spaces included, and are dropped after trimming. The last one ends with the input instead of
    // a line feed and still counts.
    const std::string input =
        "\n"
        "   \t\n"
        "\r\n"
        " \r\n"
        "\xC2\xA0\xE3\x80\x80\xE2\x80\x83\n"        // no-break, ideographic and em spaces only
        "  {\"id\":1}  \r\n"
        "{\"id\":2}\n"
        "{\"id\":\"\xFF\"}\n"                       // not UTF-8: replaced, still posted
        "\t{\"id\":3}";                             // the last line has no line feed
    const ChildRun run = runBridge(input);
    expectCleanExit(run);
    const std::vector<std::string> expected = {"{\"id\":1}", "{\"id\":2}", "{\"id\":\"\xEF\xBF\xBD\"}", "{\"id\":3}"};
    const auto requests = server.requests();
    // Asserted before the loop, which indexes the requests by the expected lines.
    ASSERT_EQ(requests.size(), expected.size());
    std::string expectedOut;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(requests[i].body, expected[i]);
        expectedOut += expected[i] + "\n";
    }
    EXPECT_EQ(run.out, expectedOut);
}

// A line longer than any the endpoint accepts is not posted and not held whole: it is
// answered as the endpoint answers a message over its limit, and the next line goes through.
TEST_F(BridgeRelayTest, LinesTooLongForTheEndpointAreAnsweredWithoutPosting) {
    StubHttpServer server(echoBody);
    pointAt(server.port());
    // The padding alone exceeds the limit by 1 MiB, so the text around it does not matter.
    const std::string padding(kMaxLineBytes + (1 << 20), 'x');
    // Four lines are too long and a short one follows. The id may stand before or after the
    // padding, so the bridge has to read an oversized line to its end before it knows the id, or
    // knows that there is none, as in the second line, which gets no answer.
    const std::string input = R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"pad":")" + padding + "\"}}\n" +
                              R"({"jsonrpc":"2.0","method":"notifications/x","params":")" + padding + "\"}\n" +
                              R"({"id":"a","params":")" + padding + "\"}\n" +
                              // As the official SDK writes it: the id after the params.
                              R"({"jsonrpc":"2.0","method":"tools/call","params":{"pad":")" + padding +
                              R"("},"id":"sdk-8"})" "\r\n" + R"({"id":1})" "\n";
    const ChildRun run = runBridge(input);
    expectCleanExit(run);
    // Worded like the error for an empty 413 reply, although no server sent one.
    const std::string tooLarge = R"(,"error":{"code":-32603,"message":"Pelmox MCP server returned HTTP 413."}})" "\n";
    EXPECT_EQ(run.out, R"({"jsonrpc":"2.0","id":9)" + tooLarge + R"({"jsonrpc":"2.0","id":"a")" + tooLarge +
                           R"({"jsonrpc":"2.0","id":"sdk-8")" + tooLarge + R"({"id":1})" "\n");
    const auto requests = server.requests();
    // The short line alone was posted, which also shows that the bridge found the end of the long
    // lines before it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"id":1})");
}

TEST_F(BridgeRelayTest, EmptyInputEndsAtOnceWithoutOutput) {
    StubHttpServer server(echoBody);
    pointAt(server.port());
    const ChildRun run = runBridge("");
    expectCleanExit(run);
    EXPECT_EQ(run.out, "");
    // Counts connections, not requests: without a line to relay, the bridge should not even
    // connect.
    EXPECT_EQ(server.connections(), 0);
}

// Writing to a pipe that nobody reads raises SIGPIPE, which ends a process by default. The bridge
// has to treat this as a normal end instead, which is why the test looks at exited as well as the
// status.
TEST_F(BridgeRelayTest, ClosedStandardOutputEndsTheBridgeWithStatusZero) {
    StubHttpServer server(echoBody);
    pointAt(server.port());
    ChildOptions options{environment()};
    options.closeStdout = true;
    const ChildRun run = runBridge("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n", options);
    EXPECT_TRUE(run.exited) << "killed by a signal or still running";
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    // The first line is posted before its reply can fail to be written; the other two must not
    // reach the server any more.
    EXPECT_EQ(server.requests().size(), 1u);  // it stopped at the first failed write
}

// The deadline covers the whole exchange. The trickling peer keeps sending pieces of a long
// header, so a timeout restarted by every read would not expire in time.
TEST_F(BridgeRelayTest, PeerThatNeverFinishesMeetsTheDeadline) {
    const std::vector<std::pair<const char*, StubReply>> cases = {
        {"silent", {Kind::stayQuiet, ""}},
        {"trickling", {Kind::trickle, "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(2000, 'a')}},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        // A structured binding cannot be captured by its plain name before C++20, so the capture
        // introduces a reference of its own.
        StubHttpServer server([&reply = reply](const ReceivedRequest&) { return reply; });
        pointAt(server.port());
        // Shortens the deadline to 300 ms, since each case has to sit it out.
        const ChildRun run = runBridge("{\"id\":1}\n", {environment("300")});
        expectCleanExit(run);
        EXPECT_EQ(run.out, connectionErrorLine("1"));
    }
}

// A listener whose accept queue is full drops new connection attempts, so connect() hangs.
TEST_F(BridgeRelayTest, ConnectThatHangsMeetsTheDeadline) {
    // Uses a bare socket because the test needs a listener that does not accept, with control over
    // its backlog.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of zero leaves as little room as possible, so a few connections are enough to fill
    // the queue.
    ASSERT_EQ(::listen(listener, 0), 0);
    // The address was bound with port 0, so the kernel picked the port; this call reads it back
    // for the endpoint file.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, because a filler that finds the queue already full would otherwise hang
        // the test itself. Its connect result is of no interest.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    pointAt(ntohs(address.sin_port));
    const ChildRun run = runBridge("{\"id\":1}\n", {environment("300")});
    expectCleanExit(run);
    EXPECT_EQ(run.out, connectionErrorLine("1"));
    // The fillers stay open until the bridge has finished; closing them earlier could make room in
    // the queue.
    for (const int filler : fillers) ::close(filler);
    ::close(listener);
}

// The bridge has to find out who owns the listener before it sends a byte. Withholding the token
// alone would not do, as the request itself is meant for Pelmox.
TEST_F(BridgeRelayTest, ListenerOfAnotherUserNeverReceivesTheToken) {
    auto foreign = ForeignListener::start(65534, 65534);
    // Starting a listener under another user takes root, so an ordinary run skips this test.
    if (!foreign) GTEST_SKIP() << "needs root to run a listener as another user";
    pointAt(foreign->port());
    writeToken("secret-token-4711\n");
    const ChildRun run = runBridge("{\"id\":1}\n{\"method\":\"n\"}\n", {environment("300")});
    // Ends the listener and returns what it received, so it has to come after the bridge has run.
    const std::string received = foreign->finish();
    expectCleanExit(run);
    EXPECT_EQ(run.out, connectionErrorLine("1"));  // the notification gets no line
    EXPECT_EQ(received.find("secret-token-4711"), std::string::npos);
    EXPECT_EQ(received, "");  // nothing at all is sent to it
}

}  // namespace
}  // namespace pelmox::test
