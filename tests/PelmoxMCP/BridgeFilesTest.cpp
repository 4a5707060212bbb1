// End-to-end: how the real pelmox-mcp finds its endpoint and token.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "PelmoxMCP/BridgeFixture.h"
#include "PelmoxMCP/BridgeSettings.h"
#include "PelmoxMCP/StubHttpServer.h"

namespace pelmox::test {
namespace {

// The port the bridge falls back to when the endpoint file is unusable. Tests that need it skip
// when another process holds it.
constexpr std::uint16_t kDefaultPort = 8473;
const char* const kRequest = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";

// The bridge turns this reply into the line "{}", which is how a test recognises that its request
// was answered.
StubReply answerEmptyObject(const ReceivedRequest&) { return StubReply::http(200, "{}"); }

// Replaces every "%PORT%" with `port`.
std::string withPort(std::string text, std::uint16_t port) {
    // Searching again from the start is sure to end, because the digits put in cannot form a new
    // placeholder. The 6 below is the placeholder's length.
    for (auto at = text.find("%PORT%"); at != std::string::npos; at = text.find("%PORT%")) {
        text.replace(at, 6, std::to_string(port));
    }
    return text;
}

class BridgeFilesTest : public BridgeFixture {};

// One endpoint file and the request target that the bridge should post to as a result.
struct EndpointCase {
    const char* name;
    std::optional<std::string> file;  // no value: no file
    std::string expectedTarget;
};

// The target is taken from the URL as written: "/q?a=1&b=%20#frag" is posted as "/q?a=1&b=%20",
// with the escape left undecoded and the fragment gone. Of several lines the first non-empty one
// counts, so the address with port 1 is not tried.
TEST_F(BridgeFilesTest, EndpointFileNamesPortAndPath) {
    const std::vector<EndpointCase> cases = {
        {"plain line", "http://127.0.0.1:%PORT%/custom\n", "/custom"},
        {"first non-empty line wins", "\n\nhttp://127.0.0.1:%PORT%/third/path\nhttp://127.0.0.1:1/ignored\n",
         "/third/path"},
        {"tabs and Unicode spaces trimmed", " \thttp://127.0.0.1:%PORT%/trimmed\xE3\x80\x80\xC2\xA0\n", "/trimmed"},
        {"other line breaks split too", "\r\n\xE2\x80\xA8\x0B\x0C\xC2\x85http://127.0.0.1:%PORT%/after", "/after"},
        {"query kept, fragment dropped", "http://127.0.0.1:%PORT%/q?a=1&b=%20#frag\n", "/q?a=1&b=%20"},
        {"no path", "http://127.0.0.1:%PORT%\n", "/"},
    };
    StubHttpServer server(answerEmptyObject);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        writeEndpoint(withPort(*row.file, server.port()));
        // One server serves all the rows, so a row is judged by the growth of the request list and
        // by its last entry.
        const auto before = server.requests().size();
        const ChildRun run = runBridge(kRequest);
        EXPECT_EQ(run.out, "{}\n");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().requestLine, "POST " + row.expectedTarget + " HTTP/1.1");
        EXPECT_EQ(requests.back().header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    }
}

// A file that exists but cannot be used leads to the default address, and no later line is tried.
// "   " counts as the first non-empty line; trimming then leaves nothing, so the valid URL below
// it is ignored.
TEST_F(BridgeFilesTest, UnusableEndpointFileFallsBackToTheDefault) {
    const std::vector<EndpointCase> cases = {
        {"empty file", "", "/mcp"},
        {"only line breaks", "\n\r\n\n", "/mcp"},
        {"https", "https://127.0.0.1:%PORT%/mcp\n", "/mcp"},
        {"host written as a name", "http://localhost:%PORT%/mcp\n", "/mcp"},
        {"scheme in capitals", "HTTP://127.0.0.1:%PORT%/mcp\n", "/mcp"},
        {"other loopback address", "http://127.0.0.2:%PORT%/mcp\n", "/mcp"},
        {"host with a suffix", "http://127.0.0.1.example:%PORT%/mcp\n", "/mcp"},
        {"first line blank after trimming", "   \nhttp://127.0.0.1:%PORT%/mcp\n", "/mcp"},
        {"space inside the path", "http://127.0.0.1:%PORT%/has space\n", "/mcp"},
        {"quote inside the path", "http://127.0.0.1:%PORT%/a\"b\n", "/mcp"},
        {"control character in the path", "http://127.0.0.1:%PORT%/a\x01" "b\n", "/mcp"},
        {"broken percent escape", "http://127.0.0.1:%PORT%/%zz\n", "/mcp"},
        {"port out of range", "http://127.0.0.1:99999/mcp\n", "/mcp"},
        {"not UTF-8", "http://127.0.0.1:%PORT%/x\xFF\n", "/mcp"},
        {"no scheme", "127.0.0.1:%PORT%/mcp\n", "/mcp"},
    };
    // Most rows name the port of this live server. Should the bridge accept such a URL after all,
    // the connection would succeed and be counted at the end.
    StubHttpServer elsewhere(answerEmptyObject);
    // Yields nothing when the port is taken, in which case the fallback cannot be observed.
    auto atDefault = StubHttpServer::onPort(kDefaultPort, answerEmptyObject);
    if (!atDefault) GTEST_SKIP() << "port " << kDefaultPort << " is in use";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(pelmoxDir() / "mcp-endpoint");
        if (row.file) writeEndpoint(withPort(*row.file, elsewhere.port()));
        const auto before = atDefault->requests().size();
        const ChildRun run = runBridge(kRequest);
        EXPECT_EQ(run.out, "{}\n");
        const auto requests = atDefault->requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().requestLine, "POST /mcp HTTP/1.1");
        EXPECT_EQ(requests.back().header("Host"), "127.0.0.1:8473");
    }
    EXPECT_EQ(elsewhere.connections(), 0);
}

// Pelmox writes the endpoint file whenever its server listens: without one, nothing of this user
// listens, and whatever answers on the default port is somebody else's. Nothing is posted.
TEST_F(BridgeFilesTest, WithoutAnEndpointFileNothingIsPostedAndPelmoxIsNotRunning) {
    auto atDefault = StubHttpServer::onPort(kDefaultPort, answerEmptyObject);
    if (!atDefault) GTEST_SKIP() << "port " << kDefaultPort << " is in use";
    // With a token at hand, the missing endpoint file is the only reason left for posting nothing.
    writeToken("tok\n");
    std::filesystem::remove(pelmoxDir() / "mcp-endpoint");
    // Sends a request and a notification, but expects a single error line: a notification has no
    // id to answer.
    const ChildRun run = runBridge(std::string(kRequest) + R"({"jsonrpc":"2.0","method":"notifications/x"})" "\n");
    EXPECT_EQ(run.out, connectionErrorLine("1"));
    EXPECT_EQ(atDefault->connections(), 0);
}

// An expectedAuthorization without a value means that the header is absent, not that it is empty.
struct TokenCase {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string> expectedAuthorization;
};

// The whole file is one token, unlike the endpoint file with its lines. White space around it is
// trimmed; white space, a control character or invalid UTF-8 inside it discards the token
// entirely. In "tok\r\nX-Injected: 1" the line break is inside, so not even "tok" is sent. The
// request still goes out, just without the header.
TEST_F(BridgeFilesTest, TokenFileGivesTheBearerHeader) {
    const std::vector<TokenCase> cases = {
        {"no file", std::nullopt, std::nullopt},
        {"token and line feed", "tok_-A9\n", "Bearer tok_-A9"},
        {"spaces and line breaks around", " \t tok\r\n\n", "Bearer tok"},
        {"Unicode separators around", "\xE2\x80\xA8\xE3\x80\x80tok\xC2\x85\xE2\x80\xA9", "Bearer tok"},
        {"empty", "", std::nullopt},
        {"white space only", " \n\t\r\n", std::nullopt},
        {"space inside", "to k\n", std::nullopt},
        {"no-break space inside", "to\xC2\xA0k\n", std::nullopt},
        {"control character inside", "to\x01k\n", std::nullopt},
        {"a second header smuggled in", "tok\r\nX-Injected: 1\n", std::nullopt},
        {"not UTF-8", "tok\xFF\n", std::nullopt},
    };
    StubHttpServer server(answerEmptyObject);
    pointAt(server.port());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Removes the token of the previous row, which would otherwise survive into a row that has
        // no file.
        std::filesystem::remove(pelmoxDir() / "mcp-token");
        if (row.file) writeToken(*row.file);
        const ChildRun run = runBridge(kRequest);
        EXPECT_EQ(run.out, "{}\n");
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().header("Authorization"), row.expectedAuthorization);
        EXPECT_EQ(requests.back().header("X-Injected"), std::nullopt);
    }
}

TEST_F(BridgeFilesTest, WithoutXdgDataHomeTheFilesLieUnderHome) {
    StubHttpServer server(answerEmptyObject);
    const auto dir = home() / ".local" / "share" / "Pelmox";
    // The fixture creates the directories for the XDG layout only, and an output stream does not
    // create missing ones.
    std::filesystem::create_directories(dir);
    {
        // Both streams are temporaries that flush and close at the end of their statement, so the
        // files are complete before the bridge starts.
        std::ofstream(dir / "mcp-endpoint") << endpointURL(server.port(), "/from-home") << "\n";
        std::ofstream(dir / "mcp-token") << "home-token\n";
    }
    const ChildRun run = runBridge(kRequest, {environment("5000", /*withXdgDataHome=*/false)});
    EXPECT_EQ(run.out, "{}\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /from-home HTTP/1.1");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer home-token");
}

}  // namespace
}  // namespace pelmox::test

namespace pelmox {
namespace {

// A plain number from 1 to 30000 is taken as milliseconds. Everything else, including zero, a
// sign, a unit as in "5s" or a value too large to parse, gives the full 30000, so 300 shortens the
// deadline while 30001 changes nothing.
TEST(BridgeSettingsTest, TimeoutVariableCanOnlyShortenTheDeadline) {
    struct Case {
        const char* value;  // null: unset
        long long expectedMs;
    };
    const std::vector<Case> cases = {
        {nullptr, 30000}, {"300", 300}, {"1", 1},   {"30000", 30000}, {"30001", 30000},
        {"0", 30000},     {"", 30000},  {"-5", 30000}, {"5s", 30000},  {"99999999999999999999", 30000},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value == nullptr ? "unset" : row.value);
        // The lookup is passed in, so the process environment stays untouched. It answers to this
        // one name; reading a different variable would yield null and fail the rows with shorter
        // values.
        const auto timeout = resolveRequestTimeout(
            [&row](const char* name) { return std::string_view(name) == "PELMOX_MCP_TIMEOUT_MS" ? row.value : nullptr; });
        EXPECT_EQ(timeout.count(), row.expectedMs);
    }
}

}  // namespace
}  // namespace pelmox
