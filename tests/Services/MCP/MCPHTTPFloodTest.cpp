// Another local program floods the endpoint with connections that never send a request: the
// token holder is still served, the flood's connections are cut early and the log holds a
// line and a count instead of a line each. Over real loopback sockets; the tests wait for the
// server's own actions, never for a clock.

#include <gtest/gtest.h>

#include "Platform/Logging/Logger.h"
#include "Services/MCP/LogLineThrottle.h"
#include "Services/MCP/TransportFixture.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::TestConnection;

class MCPHTTPFloodTest : public test::TransportTest {};

const std::string floodPing = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
const std::string floodPong = R"({"jsonrpc":"2.0","id":7,"result":{}})";

MCPHTTPTransport::Limits limitsFor(std::size_t connections, std::chrono::milliseconds firstByte,
                                   std::chrono::milliseconds head) {
    MCPHTTPTransport::Limits limits;
    limits.maxConnections = connections;
    limits.firstByteDeadline = firstByte;
    limits.headDeadline = head;
    return limits;
}

std::vector<std::unique_ptr<TestConnection>> openSilent(std::uint16_t port, int count) {
    std::vector<std::unique_ptr<TestConnection>> connections;
    for (int i = 0; i < count; ++i) connections.push_back(std::make_unique<TestConnection>(port));
    return connections;
}

// Ten times the slots, all silent and held open by the flood: every ping of the token holder is
// answered, the flood's oldest connections making room, and a run of such evictions is logged
// once.
TEST_F(MCPHTTPFloodTest, SilentConnectionsCannotLockOutTheTokenHolder) {
    LogCapture capture;
    startTransport(test::echoRoute, limitsFor(16, 30s, 30s));
    const auto flood = openSilent(port_, 160);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const auto reply = post(floodPing);
        ASSERT_TRUE(reply.has_value()) << "the ping was refused";
        EXPECT_EQ(reply->body, floodPong);
    }
    // The oldest flood connection was closed without a byte; the newest is still held.
    const auto oldest = flood.front()->readToEnd();
    EXPECT_TRUE(oldest.closedByPeer);
    EXPECT_EQ(oldest.bytes, "");
    EXPECT_EQ(capture.count(LogLevel::notice, "closing the oldest connection without a request"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "rejecting new peer"), 0u);

    stopTransport();
    EXPECT_EQ(capture.count(LogLevel::notice, "more connections without a request in the last 10 s"), 1u)
        << "the held-back count is reported at the stop";
}

// Half a head counts as no request either; a request that showed the token never gives way.
TEST_F(MCPHTTPFloodTest, PartialHeadsGiveWayButATokenHoldersUploadDoesNot) {
    startTransport(test::echoRoute, limitsFor(4, 30s, 30s));
    std::vector<std::unique_ptr<TestConnection>> partial;
    for (int i = 0; i < 3; ++i) {
        partial.push_back(std::make_unique<TestConnection>(port_));
        ASSERT_TRUE(partial.back()->send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    const std::string request = postBody(floodPing);
    TestConnection uploading(port_);
    ASSERT_TRUE(uploading.send(request.substr(0, request.size() - 3)));  // the head and most of the body

    // The newcomer takes the slot of the oldest half head, never the upload, which is newer.
    const auto reply = post(floodPing);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body, floodPong);
    const auto cut = partial.front()->readToEnd();
    EXPECT_TRUE(cut.closedByPeer);
    EXPECT_EQ(cut.bytes, "");

    // Nor does a later newcomer take it.
    ASSERT_TRUE(post(floodPing).has_value());
    ASSERT_TRUE(uploading.send(request.substr(request.size() - 3)));
    const auto uploaded = test::parseReply(uploading.readToEnd().bytes);
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_EQ(uploaded->body, floodPong);
}

// The first byte and the head each have a short deadline; the request as a whole keeps its
// long one once the head has shown the token.
TEST_F(MCPHTTPFloodTest, SilenceAndSlowHeadsAreCutLongBeforeTheRequestDeadline) {
    startTransport(test::echoRoute, limitsFor(512, 50ms, 200ms));
    const std::string request = postBody(floodPing);
    TestConnection uploading(port_);
    ASSERT_TRUE(uploading.send(request.substr(0, request.size() - 3)));

    TestConnection silent(port_);
    TestConnection slowHead(port_);
    ASSERT_TRUE(slowHead.send("POST /mcp HTTP/1.1\r\n"));
    // Each read gives up after 30 s, before the 15 s request deadline could close these twice.
    const auto cutSilent = silent.readToEnd();
    EXPECT_TRUE(cutSilent.closedByPeer);
    EXPECT_EQ(cutSilent.bytes, "");
    const auto cutHead = slowHead.readToEnd();
    EXPECT_TRUE(cutHead.closedByPeer);
    EXPECT_EQ(cutHead.bytes, "");

    // The upload began before both and has outlived both deadlines.
    ASSERT_TRUE(uploading.send(request.substr(request.size() - 3)));
    const auto uploaded = test::parseReply(uploading.readToEnd().bytes);
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_EQ(uploaded->body, floodPong);
}

// A hundred connections cut for silence make one log line, and the rest a count.
TEST_F(MCPHTTPFloodTest, CutConnectionsAreLoggedOnceAndCounted) {
    LogCapture capture;
    startTransport(test::echoRoute, limitsFor(512, 20ms, 20ms));
    const auto flood = openSilent(port_, 100);
    for (const auto& connection : flood) EXPECT_TRUE(connection->readToEnd().closedByPeer);
    EXPECT_EQ(capture.count(LogLevel::notice, "without a complete request — cancelling"), 1u);
    stopTransport();
    EXPECT_EQ(capture.count(LogLevel::notice,
                            "MCP: cancelled 99 more connections idle past their deadline without a complete "
                            "request in the last 10 s"),
              1u);
    EXPECT_LE(capture.entries().size(), 4u);
}

TEST_F(MCPHTTPFloodTest, AHeadThatNeverEndsIsRefusedAfter64KiB) {
    startTransport();
    TestConnection connection(port_);
    connection.send("POST /mcp HTTP/1.1\r\nX-Filler: " + std::string(MCPHTTPTransport::maxHeadBytes, 'x'));
    const auto reply = test::parseReply(connection.readToEnd().bytes);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 431);
    EXPECT_EQ(reply->body, "");
}

TEST(LogLineThrottleTest, TheFirstEventIsLoggedAndTheRestCountedPerWindow) {
    using TimePoint = LogLineThrottle::TimePoint;
    const TimePoint start{};
    LogLineThrottle throttle(10s);

    auto first = throttle.admit(start);
    EXPECT_TRUE(first.logNow);
    EXPECT_EQ(first.unreported, 0u);
    EXPECT_FALSE(throttle.pendingReport()) << "nothing held back yet";
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(throttle.admit(start + i * 1s).logNow);
    EXPECT_EQ(throttle.pendingReport(), start + 10s);

    // The window ends with five held back: reported, and the flood goes on in a new window.
    EXPECT_EQ(throttle.endWindow(start + 10s), 5u);
    EXPECT_FALSE(throttle.admit(start + 12s).logNow);
    EXPECT_EQ(throttle.pendingReport(), start + 20s);

    // An event after the window whose count was never reported carries that count.
    const auto late = throttle.admit(start + 25s);
    EXPECT_TRUE(late.logNow);
    EXPECT_EQ(late.unreported, 1u);

    // A window that ends with nothing held back leaves the throttle quiet.
    EXPECT_EQ(throttle.endWindow(start + 35s), 0u);
    EXPECT_TRUE(throttle.admit(start + 36s).logNow);
}

}  // namespace
}  // namespace pelmox
