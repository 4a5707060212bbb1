#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PelmoxMCP/ListenerOwner.h"
#include "PelmoxMCP/LoopbackHttpClient.h"
#include "PelmoxMCP/StubHttpServer.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using test::StubHttpServer;
using test::StubReply;

// One row of /proc/net/tcp as the kernel writes it: the address is the network-order word
// printed as a native integer.
std::string row(int slot, std::uint32_t hostOrderAddress, std::uint16_t port, const char* state, uid_t uid) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%4d: %08X:%04X 00000000:0000 %s 00000000:00000000 00:00000000 00000000 %5u        0 %d 1 "
                  "0000000000000000 100 0 0 10 0\n",
                  slot, htonl(hostOrderAddress), port, state, uid, 1000 + slot);
    return text;
}

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint32_t kAny = 0;
constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

TEST(ListenerOwnerTest, OnlyListenersReachableOnLoopbackCount) {
    struct Case {
        const char* name;
        std::string rows;
        bool expected;
    };
    const std::uint16_t port = 8473;
    const std::vector<Case> cases = {
        {"ours on 127.0.0.1", row(0, kLoopback, port, "0A", 1000), true},
        {"ours on 0.0.0.0", row(0, kAny, port, "0A", 1000), true},
        {"another user on 127.0.0.1", row(0, kLoopback, port, "0A", 1001), false},
        {"root is another user too", row(0, kLoopback, port, "0A", 0), false},
        {"another user on 0.0.0.0", row(0, kAny, port, "0A", 1001), false},
        {"ours and another user's", row(0, kLoopback, port, "0A", 1000) + row(1, kAny, port, "0A", 1001), false},
        {"no listener at all", "", false},
        {"only a connection on that port", row(0, kLoopback, port, "01", 1000), false},
        {"listener on another port", row(0, kLoopback, port + 1, "0A", 1000), false},
        {"listener on another address", row(0, 0x0A000001, port, "0A", 1000), false},
        {"other rows around ours",
         row(0, kLoopback, port, "01", 1001) + row(1, kLoopback, port, "0A", 1000) + row(2, kAny, 22, "0A", 0), true},
        {"garbage line skipped", "garbage\n" + row(0, kLoopback, port, "0A", 1000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loopbackListenerOwnedBy(kHeader + c.rows, port, 1000), c.expected);
    }
}

TEST(ListenerOwnerTest, RealListenerIsOursAndNobodyElses) {
    StubHttpServer server([](const test::ReceivedRequest&) { return StubReply::http(200, "{}"); });
    EXPECT_TRUE(ListenerOwnerCheck{}(server.port()));
    EXPECT_FALSE((ListenerOwnerCheck{"/proc/net/tcp", ::geteuid() + 1})(server.port()));
    EXPECT_FALSE((ListenerOwnerCheck{"/nonexistent/tcp", ::geteuid()})(server.port()));
}

// The client refuses to send anything to a listener whose owner is not the expected user.
TEST(ListenerOwnerTest, ClientSendsNothingToAListenerOfAnotherUser) {
    StubHttpServer server([](const test::ReceivedRequest&) { return StubReply::http(200, "{}"); });
    const auto url = EndpointURL::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/mcp");
    ASSERT_TRUE(url);

    const LoopbackHttpClient foreign(*url, "secret", std::chrono::seconds(5),
                                     ListenerOwnerCheck{"/proc/net/tcp", ::geteuid() + 1});
    EXPECT_EQ(foreign.post("{}").kind, ForwardOutcome::Kind::unreachable);
    EXPECT_TRUE(server.requests().empty());

    const LoopbackHttpClient ours(*url, "secret", std::chrono::seconds(5));
    const ForwardOutcome outcome = ours.post("{}");
    EXPECT_EQ(outcome.kind, ForwardOutcome::Kind::response);
    EXPECT_EQ(outcome.status, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer secret");
}

}  // namespace
}  // namespace pelmox
