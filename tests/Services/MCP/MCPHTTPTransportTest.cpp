// Listener and connection lifecycle over real loopback sockets. Time limits are shortened
// through the transport's limits; tests wait for the server's own actions (a closed connection,
// a routed message), never for a clock.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cerrno>
#include <fstream>
#include <thread>

#include "Platform/Logging/Logger.h"
#include "Services/MCP/TransportFixture.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::TestConnection;

class MCPHTTPTransportTest : public test::TransportTest {};

const std::string transportPing = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
const std::string pong = R"({"jsonrpc":"2.0","id":7,"result":{}})";

MCPHTTPTransport::Limits shortDeadline(std::chrono::milliseconds deadline) {
    MCPHTTPTransport::Limits limits;
    limits.requestDeadline = deadline;
    return limits;
}

MCPHTTPTransport::Limits capOf(std::size_t connections) {
    MCPHTTPTransport::Limits limits;
    limits.maxConnections = connections;
    return limits;
}

TEST_F(MCPHTTPTransportTest, TheConnectionCapRejectsTheNextPeerUntilOneCloses) {
    LogCapture capture;
    // The first 32 messages are held in routing; later ones are answered at once.
    test::HeldRoutes routes;
    std::atomic<int> routed = 0;
    startTransport(
        [&](JSONRPCRequest request, MCPHTTPTransport::Reply reply) {
            if (routed++ < 32) return routes.route()(std::move(request), std::move(reply));
            test::echoRoute(std::move(request), std::move(reply));
        },
        capOf(32));
    // Every slot holds a request that showed the token and is being routed.
    std::vector<std::unique_ptr<TestConnection>> open;
    std::vector<MCPHTTPTransport::Reply> replies;
    for (int i = 0; i < 32; ++i) {
        open.push_back(std::make_unique<TestConnection>(port_));
        ASSERT_TRUE(open.back()->send(postBody(transportPing)));
        replies.push_back(routes.next().second);
    }

    TestConnection rejected(port_);
    const auto refused = rejected.readToEnd();
    EXPECT_TRUE(refused.closedByPeer);
    EXPECT_EQ(refused.bytes, "");
    EXPECT_EQ(capture.count(LogLevel::error, "MCP: connection cap (32) reached — rejecting new peer"), 1u);

    // The 32 are still served.
    replies.front()(JSONRPCResponse::success(JSONValue(7), JSONValue::object({})));
    const auto reply = test::parseReply(open.front()->readToEnd().bytes);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body, pong);
    open.front().reset();

    // Once the server has seen that one go, a newcomer is served again.
    std::optional<test::HTTPReply> served;
    for (int attempt = 0; attempt < 1000 && !served; ++attempt) served = post(transportPing);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->body, pong);
    for (std::size_t i = 1; i < replies.size(); ++i) replies[i](std::nullopt);
}

// Sockets this process holds, both ends of its loopback connections included.
std::size_t openSockets() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

TEST_F(MCPHTTPTransportTest, AnsweredConnectionsLeftOpenShareTheCap) {
    LogCapture capture;
    startTransport(test::echoRoute, capOf(32));
    const std::size_t before = openSockets();
    // No token: answered at once with 401, which any local process can provoke.
    const std::string refused = test::httpRequest("POST /mcp HTTP/1.1", {"Content-Type: application/json"}, transportPing);
    std::vector<std::unique_ptr<TestConnection>> lingering;
    for (int i = 0; i < 100; ++i) {
        auto connection = std::make_unique<TestConnection>(port_);
        ASSERT_TRUE(connection->send(refused));
        const auto reply = test::parseReply(connection->readToEnd().bytes);
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->status, 401);
        lingering.push_back(std::move(connection));  // never closed
    }
    // The clients hold their 100; the server keeps at most its 32, closing the oldest first.
    EXPECT_LE(openSockets() - before, lingering.size() + 32);

    // A newcomer is served at once, and nobody was turned away.
    const auto served = post(transportPing);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->body, pong);
    EXPECT_EQ(capture.count(LogLevel::error, "connection cap"), 0u);
}

TEST_F(MCPHTTPTransportTest, AConnectionThatSendsNothingIsCutAtTheDeadline) {
    LogCapture capture;
    startTransport(test::echoRoute, shortDeadline(50ms));
    TestConnection idle(port_);
    const auto received = idle.readToEnd();
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_EQ(received.bytes, "");
    EXPECT_EQ(capture.count(LogLevel::notice,
                            "MCP: connection idle past 0.050000s without a complete request — cancelling"),
              1u);
}

TEST_F(MCPHTTPTransportTest, ARequestStillArrivingAtTheDeadlineIsCutOff) {
    startTransport(test::echoRoute, shortDeadline(50ms));
    const std::string request = postBody(transportPing);
    TestConnection slow(port_);
    // Byte after byte, until the server has given up on it.
    bool stillOpen = true;
    for (std::size_t i = 0; i + 1 < request.size() && stillOpen; ++i) {
        stillOpen = slow.send(request.substr(i, 1));
    }
    const auto received = slow.readToEnd();
    EXPECT_EQ(received.bytes, "");
    EXPECT_TRUE(received.closedByPeer);
}

TEST_F(MCPHTTPTransportTest, RoutingSlowerThanTheDeadlineIsStillAnswered) {
    test::HeldRoutes routes;
    startTransport(routes.route(), shortDeadline(300ms));
    TestConnection client(port_);
    ASSERT_TRUE(client.send(postBody(transportPing)));
    auto [request, reply] = routes.next();
    EXPECT_EQ(request.method, "ping");

    // A connection accepted later has been cut by its deadline, so the first one's has passed too.
    TestConnection later(port_);
    EXPECT_EQ(later.readToEnd().bytes, "");

    reply(JSONRPCResponse::success(request.id, JSONValue::object({})));
    reply(std::nullopt);  // a second answer is ignored
    const auto answered = test::parseReply(client.readToEnd().bytes);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->body, pong);
}

TEST_F(MCPHTTPTransportTest, ClientsThatGoAwayNeverHurtTheServer) {
    test::HeldRoutes routes;
    startTransport(routes.route());
    const std::string request = postBody(transportPing);

    {  // half a request, then the sending side shut: closed without a reply
        TestConnection half(port_);
        half.send(request.substr(0, request.size() / 2));
        half.shutdownWrite();
        const auto received = half.readToEnd();
        EXPECT_TRUE(received.closedByPeer);
        EXPECT_EQ(received.bytes, "");
    }
    {  // half a request, then a reset
        TestConnection vanishing(port_);
        vanishing.send(request.substr(0, request.size() / 2));
        vanishing.abort();
    }
    {  // a complete request whose client resets while it is routed: the late reply goes nowhere
        TestConnection impatient(port_);
        impatient.send(request);
        auto [routed, reply] = routes.next();
        impatient.abort();
        reply(JSONRPCResponse::success(routed.id, JSONValue::object({{"big", std::string(1 << 20, 'x')}})));
    }

    // The process is alive (no SIGPIPE) and the next client is served.
    TestConnection next(port_);
    next.send(request);
    auto [routed, reply] = routes.next();
    reply(JSONRPCResponse::success(routed.id, JSONValue::object({})));
    const auto answered = test::parseReply(next.readToEnd().bytes);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->body, pong);
}

TEST_F(MCPHTTPTransportTest, StopClosesTheListenerAndEveryConnectionWithoutReply) {
    test::HeldRoutes routes;
    startTransport(routes.route());
    EXPECT_TRUE(transport_->isListening());
    EXPECT_EQ(transport_->boundPort(), port_);

    TestConnection idle(port_);
    TestConnection routed(port_);
    routed.send(postBody(transportPing));
    auto [request, reply] = routes.next();

    stopTransport();
    EXPECT_FALSE(transport_->isListening());
    EXPECT_FALSE(transport_->boundPort().has_value());
    EXPECT_EQ(idle.readToEnd().bytes, "");
    reply(JSONRPCResponse::success(request.id, JSONValue::object({})));  // lost
    EXPECT_EQ(routed.readToEnd().bytes, "");
    EXPECT_FALSE(TestConnection::canConnect(port_));

    // A reply that arrives after the transport is gone is dropped as well.
    transport_.reset();
    reply(std::nullopt);
}

TEST_F(MCPHTTPTransportTest, APortInUseFallsBackOnceToASystemChosenPort) {
    const test::HeldPort holder;
    const std::uint16_t taken = holder.port();

    LogCapture capture;
    MCPHTTPTransport transport(test::echoRoute);
    std::promise<std::uint16_t> listening;
    transport.setOnListening([&](std::uint16_t port) { listening.set_value(port); });
    transport.start(taken);
    auto future = listening.get_future();
    ASSERT_EQ(future.wait_for(test::hangGuard), std::future_status::ready);
    const std::uint16_t port = future.get();

    EXPECT_NE(port, taken);
    EXPECT_EQ(transport.boundPort(), port);
    EXPECT_FALSE(transport.lastStartError().has_value());
    EXPECT_EQ(capture.count(LogLevel::notice, "MCP listener ready on 127.0.0.1:" + std::to_string(port) +
                                                  " (fallback port)"),
              1u);
}

// The lowest port that every user may bind (1024 unless the system lowered it).
int unprivilegedPortStart() {
    std::ifstream sysctl("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int port = 1024;
    sysctl >> port;
    return port;
}

// Builds the transport on a thread whose effective capabilities lack CAP_NET_BIND_SERVICE. The
// transport's io thread inherits them, so it cannot bind a privileged port even as root, while
// the rest of the test process keeps its rights.
std::unique_ptr<MCPHTTPTransport> transportWithoutBindPrivilege() {
    std::unique_ptr<MCPHTTPTransport> transport;
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            data[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
            ::syscall(SYS_capset, &header, data);
        }
        transport = std::make_unique<MCPHTTPTransport>(test::echoRoute);
    }).join();
    return transport;
}

TEST_F(MCPHTTPTransportTest, ABindFailureIsReportedAndLeavesTheTransportStopped) {
    if (unprivilegedPortStart() <= 1) GTEST_SKIP() << "this system lets everyone bind every port";
    LogCapture capture;
    auto transport = transportWithoutBindPrivilege();
    std::promise<std::error_code> failed;
    transport->setOnStartError([&](std::error_code error) { failed.set_value(error); });
    transport->start(1);
    auto future = failed.get_future();
    ASSERT_EQ(future.wait_for(test::hangGuard), std::future_status::ready);
    const std::error_code error = future.get();
    EXPECT_EQ(error.value(), EACCES);
    EXPECT_EQ(transport->lastStartError(), error);
    EXPECT_FALSE(transport->isListening());
    EXPECT_FALSE(transport->boundPort().has_value());
    EXPECT_EQ(capture.count(LogLevel::error, "MCP listener failed to bind: "), 1u);
}

TEST_F(MCPHTTPTransportTest, StartWhileAListenerExistsDoesNothing) {
    LogCapture capture;
    MCPHTTPTransport transport(test::echoRoute);
    std::atomic<int> readyCount = 0;
    transport.setOnListening([&](std::uint16_t) { ++readyCount; });
    transport.start(0);
    transport.start(0);
    std::promise<void> stopped;
    transport.stop([&] { stopped.set_value(); });
    ASSERT_EQ(stopped.get_future().wait_for(test::hangGuard), std::future_status::ready);
    EXPECT_EQ(readyCount.load(), 1);
    EXPECT_EQ(capture.count(LogLevel::notice, "(fallback port)"), 0u);

    // After a stop it starts again.
    std::promise<std::uint16_t> again;
    transport.setOnListening([&](std::uint16_t port) { again.set_value(port); });
    transport.start(0);
    auto future = again.get_future();
    ASSERT_EQ(future.wait_for(test::hangGuard), std::future_status::ready);
    EXPECT_TRUE(TestConnection::canConnect(future.get()));
}

}  // namespace
}  // namespace pelmox
