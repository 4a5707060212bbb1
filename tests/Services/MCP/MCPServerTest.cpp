/*
 * Exercises the server's token file, port preference, start and stop, and HTTP answers inside a
 * temporary directory. The test thread stands in for the main thread: it pumps the queue to let
 * state changes and tool calls through, so blocking HTTP round trips run on a second thread. A
 * start leaves its results in the endpoint file, the token file and the port preference, and the
 * tests read them back from there. State changes are counted over a whole test, so waits name a
 * total.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/HTTPTestClient.h"
#include "Services/MCP/MCPServer.h"
#include "Services/MCP/ToolTestSupport.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// Keeps only the permission bits, dropping the file type, so results compare directly with values
// such as 0600. If `stat` fails, the zeroed struct gives 0 and the failure is recorded.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

class MCPServerTest : public ::testing::Test {
protected:
    MCPServerTest() {
        // Subscribes before the server exists, so no announcement can be missed.
        observer_ = notifications.addObserver(MCPServer::stateChangedNotification,
                                              [this](const Notification&) { ++stateChanges; });
        MCPServer::Environment environment;
        environment.mainQueue = mainQueue;
        environment.paths = paths;
        environment.defaults = &defaults;
        environment.notifications = &notifications;
        server = std::make_unique<MCPServer>(nullptr, nullptr, std::make_shared<RecordingCommands>(),
                                             std::move(environment));
    }

    // Pumps the main queue until `count` state notifications arrived (bounded).
    ::testing::AssertionResult waitForStateChanges(int count) {
        // Uses `>=` so that an extra announcement doesn't hang the wait; tests that care about the
        // exact number compare `stateChanges` afterwards.
        return eventually(*mainQueue, [&] { return stateChanges >= count; });
    }

    // Starts on `port` and waits until listening.
    std::uint16_t startAndWait(std::uint16_t port = 0) {
        // Waits relative to the current count, so a test can start the server again: after one
        // start and one stop the count is 2, and the next start waits for 3.
        const int before = stateChanges;
        server->start(port);
        EXPECT_TRUE(waitForStateChanges(before + 1));
        EXPECT_TRUE(server->isListening());
        // 0 means no port was bound; a caller that needs a real port asserts against it.
        return server->boundPort().value_or(0);
    }

    // One POST round trip while this thread pumps the main queue.
    std::optional<HTTPReply> post(std::uint16_t port, const std::string& body, const std::string& token) {
        const std::string request = httpRequest(
            "POST /mcp HTTP/1.1", {"Host: 127.0.0.1", "Content-Type: application/json", "Authorization: Bearer " + token},
            body);
        // The round trip blocks until the server replies, and a tool call replies only once the
        // main queue is pumped. Doing both on this thread would deadlock, so the request goes to
        // another thread with its own copies of the port and text.
        auto reply = std::async(std::launch::async, [port, request] { return roundTrip(port, request); });
        EXPECT_TRUE(eventually(*mainQueue, [&] { return reply.wait_for(0s) == std::future_status::ready; }));
        return parseReply(reply.get().bytes);
    }

    // The placeholder makes an unreadable file show up as a plain mismatch in the comparison.
    std::string fileText(const std::filesystem::path& path) { return readWholeFile(path).value_or("(none)"); }

    TempDir dir;
    // Initialised from `dir`, so it must stay declared after it. The server likewise follows the
    // defaults and notifications it points to, and is destroyed before them.
    Paths paths = Paths::underRoot(dir.path());
    UserDefaults defaults{dir / "defaults.json"};
    NotificationCenter notifications;
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    int stateChanges = 0;
    std::unique_ptr<MCPServer> server;

private:
    // Declared last and therefore destroyed first, before the counter its callback changes.
    Subscription observer_;
};

TEST_F(MCPServerTest, NewTokenIs43URLSafeCharactersInAPrivateFile) {
    const std::string token = MCPServer::loadOrCreateToken(paths);
    ASSERT_EQ(token.size(), 43u);
    // The allowed set leaves out `+`, `/` and `=`, which have special meanings in URLs.
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(fileText(paths.mcpTokenFile()), token + "\n");
    EXPECT_EQ(modeOf(paths.mcpTokenFile()), 0600u);
    EXPECT_EQ(modeOf(paths.userDataDir()), 0700u);
    EXPECT_NE(MCPServer::randomToken(), token);
}

TEST_F(MCPServerTest, ExistingTokenIsTrimmedNotRewrittenAndMadePrivate) {
    std::filesystem::create_directories(paths.userDataDir());
    // A false result means the write succeeded. The file starts out readable by everyone, so the
    // 0600 check below proves that loading narrows the mode even though the contents stay
    // untouched.
    ASSERT_FALSE(writeFileAtomically(paths.mcpTokenFile(), "  my-token \n", 0644));
    EXPECT_EQ(MCPServer::loadOrCreateToken(paths), "my-token");
    EXPECT_EQ(fileText(paths.mcpTokenFile()), "  my-token \n");
    EXPECT_EQ(modeOf(paths.mcpTokenFile()), 0600u);
}

TEST_F(MCPServerTest, UnusableTokenFilesAreReplaced) {
    std::filesystem::create_directories(paths.userDataDir());
    // In turn: nothing left after trimming, a space inside the token, a control character, and
    // bytes outside ASCII. Trimming rescues none of them, so each must give way to a new token.
    for (const char* contents : {" \n\t", "two words", "bad\x01", "\xff\xfe"}) {
        SCOPED_TRACE(contents);
        ASSERT_FALSE(writeFileAtomically(paths.mcpTokenFile(), contents, 0600));
        const std::string token = MCPServer::loadOrCreateToken(paths);
        EXPECT_EQ(token.size(), 43u);
        EXPECT_EQ(fileText(paths.mcpTokenFile()), token + "\n");
    }
}

TEST_F(MCPServerTest, CurrentPortFallsBackToTheDefault) {
    EXPECT_EQ(MCPServer::currentPort(defaults), 8473);
    // Zero, a negative number and one above 65535. Cut to 16 bits, 70000 would become 4464, a
    // plausible but wrong port, so the range has to be checked before narrowing.
    for (int stored : {0, -5, 70000}) {
        defaults.set(MCPServer::portKey, stored);
        EXPECT_EQ(MCPServer::currentPort(defaults), 8473) << stored;
    }
    // A string isn't converted, even when its text is a valid port number; the integer 9000 below
    // is accepted.
    defaults.set(MCPServer::portKey, "9000");
    EXPECT_EQ(MCPServer::currentPort(defaults), 8473);
    EXPECT_EQ(MCPServer::endpointURLString(defaults), "http://127.0.0.1:8473/mcp");
    defaults.set(MCPServer::portKey, 9000);
    EXPECT_EQ(MCPServer::endpointURLString(defaults), "http://127.0.0.1:9000/mcp");
}

TEST_F(MCPServerTest, ReadyListenerPublishesPortAndEndpointFile) {
    EXPECT_FALSE(std::filesystem::exists(paths.mcpEndpointFile()));
    const std::uint16_t port = startAndWait();
    ASSERT_NE(port, 0);
    EXPECT_EQ(fileText(paths.mcpEndpointFile()), "http://127.0.0.1:" + std::to_string(port) + "/mcp\n");
    // The start stored the port it really bound, so the preference now agrees with the endpoint
    // file.
    EXPECT_EQ(MCPServer::currentPort(defaults), port);
    // 43 token characters plus the newline.
    EXPECT_EQ(fileText(paths.mcpTokenFile()).size(), 44u);

    // Starting again while listening changes nothing and announces nothing.
    server->start(1);
    server->start(port);
    // Drains what is already queued, then allows 50 ms for late work, so a second announcement
    // would be noticed before the count is compared.
    mainQueue->pump();
    EXPECT_FALSE(mainQueue->waitForWork(50ms));
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(server->boundPort(), port);

    server->stop();
    EXPECT_TRUE(waitForStateChanges(2));
    EXPECT_FALSE(server->isListening());
    // Tries the port itself, so the test doesn't rest on the server's own flag.
    EXPECT_FALSE(TestConnection::canConnect(port));
    // The files and the preference stay.
    EXPECT_EQ(fileText(paths.mcpEndpointFile()), "http://127.0.0.1:" + std::to_string(port) + "/mcp\n");
    EXPECT_EQ(MCPServer::currentPort(defaults), port);
}

TEST_F(MCPServerTest, TakenPortFallsBackAndTheEndpointFileSaysWhich) {
    // Keeps the port occupied until the test ends, so the server can't bind the one it is asked
    // for.
    HeldPort taken;
    const std::uint16_t port = startAndWait(taken.port());
    ASSERT_NE(port, 0);
    EXPECT_NE(port, taken.port());
    EXPECT_EQ(fileText(paths.mcpEndpointFile()), MCPServer::endpointURL(port) + "\n");
    EXPECT_EQ(MCPServer::currentPort(defaults), port);
}

TEST_F(MCPServerTest, StopWithoutStartAnnouncesOnce) {
    server->stop();
    EXPECT_TRUE(waitForStateChanges(1));
    // Pumps once more so that a second queued announcement would be counted.
    mainQueue->pump();
    EXPECT_EQ(stateChanges, 1);
    // Stopping alone creates no token file.
    EXPECT_FALSE(std::filesystem::exists(paths.mcpTokenFile()));
}

TEST_F(MCPServerTest, AnswersOverHTTPWithTheFileToken) {
    const std::uint16_t port = startAndWait();
    // The start already created the token, so this reads back the one the server checks against.
    const std::string token = MCPServer::loadOrCreateToken(paths);

    const auto wrong = post(port, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "not-the-token");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);

    const auto initialize = post(port, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", token);
    ASSERT_TRUE(initialize);
    EXPECT_EQ(initialize->status, 200);
    const auto response = JSONRPCResponse::decode(initialize->body);
    ASSERT_TRUE(response && response->result);
    EXPECT_EQ(*response->result, MCPServer::initializeResult());

    const auto overview = post(port, R"({"jsonrpc":"2.0","id":"o","method":"tools/call","params":{"name":"get_overview"}})", token);
    ASSERT_TRUE(overview);
    const auto overviewResponse = JSONRPCResponse::decode(overview->body);
    ASSERT_TRUE(overviewResponse);
    EXPECT_EQ(*RegistryHarness::payload(*overviewResponse)["device_count"], JSONValue(0));

    // Without an `id` there is nothing to answer in JSON-RPC, so HTTP reports only acceptance: 202
    // and an empty body.
    const auto notification = post(port, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", token);
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->status, 202);
    EXPECT_TRUE(notification->body.empty());
}

// Only a tool call reads the application's state; the rest is answered on the transport's
// thread, even while the main thread is busy elsewhere.
TEST_F(MCPServerTest, OnlyToolCallsWaitForTheMainQueue) {
    const std::uint16_t port = startAndWait();
    const std::string token = MCPServer::loadOrCreateToken(paths);
    // Unlike `post`, this returns the pending reply without pumping, so the caller decides when
    // the main queue runs.
    const auto unpumped = [&](const std::string& body) {
        const std::string request = httpRequest(
            "POST /mcp HTTP/1.1",
            {"Host: 127.0.0.1", "Content-Type: application/json", "Authorization: Bearer " + token}, body);
        return std::async(std::launch::async, [port, request] { return roundTrip(port, request); });
    };
    struct Case {
        const char* body;
        int status;
    };
    // The unknown method also gets 200, since its error travels inside the JSON-RPC body; only the
    // notification gets 202.
    for (const Case& row : {Case{R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 200},
                            Case{R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})", 200},
                            Case{R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})", 200},
                            Case{R"({"jsonrpc":"2.0","id":4,"method":"no/such"})", 200},
                            Case{R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202}}) {
        SCOPED_TRACE(row.body);
        auto reply = unpumped(row.body);
        // Nothing pumps during this wait, so a request that needed the main queue would run into
        // the limit.
        ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
        const auto parsed = parseReply(reply.get().bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->status, row.status);
    }
    EXPECT_FALSE(mainQueue->waitForWork(0ms)) << "nothing went to the main queue";

    auto call = unpumped(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"get_overview"}})");
    // Waiting for work doesn't run it: the call has reached the queue, yet its reply must still be
    // pending on the next line. Only the pumping in `eventually` completes it.
    EXPECT_TRUE(mainQueue->waitForWork(20s));
    EXPECT_EQ(call.wait_for(50ms), std::future_status::timeout) << "waits for the main queue";
    ASSERT_TRUE(eventually(*mainQueue, [&] { return call.wait_for(0s) == std::future_status::ready; }));
    const auto parsed = parseReply(call.get().bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->status, 200);
}

TEST_F(MCPServerTest, TokenEditedWhileStoppedTakesEffectOnTheNextStart) {
    startAndWait();
    server->stop();
    ASSERT_TRUE(waitForStateChanges(2));
    ASSERT_FALSE(writeFileAtomically(paths.mcpTokenFile(), "edited-token\n", 0600));
    // Reuses the port the first start recorded. The token is read again on this start, and its
    // trailing newline is trimmed.
    const std::uint16_t port = startAndWait(MCPServer::currentPort(defaults));
    const auto reply = post(port, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "edited-token");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

}  // namespace
}  // namespace pelmox::test
