/*
 * Checks the rule that a loopback port counts as ours only if its listeners belong to the expected
 * user, and that the HTTP client obeys it. The rule is tested first on made-up tables in the
 * layout of /proc/net/tcp, then on a FIFO that never reaches its end, then on the real kernel
 * table with a StubHttpServer of this process. The last test sends through LoopbackHttpClient and
 * looks at what the stub received. Another user is simulated by expecting a different uid, so no
 * second account is needed.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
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

// Addresses are given in host order; `row` does the conversion.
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
    // In the state column, "0A" marks a listener and "01" an established connection. One foreign
    // listener that loopback traffic could reach is enough for false, even beside one of ours.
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
        {"other listeners and connections around ours",
         row(0, kAny, 22, "0A", 0) + row(1, kLoopback, port, "0A", 1000) + row(2, kLoopback, port, "01", 1001), true},
        {"garbage line skipped", "garbage\n" + row(0, kLoopback, port, "0A", 1000), true},
        // The kernel lists every listener first: the first row in another state ends the search.
        {"search ends at the first connection", row(0, kLoopback, port, "0A", 1000) + row(1, kLoopback, 1, "01", 0) +
                                                    row(2, kAny, port, "0A", 1001), true},
        {"a listener after a connection is not looked at, so none is ours",
         row(0, kLoopback, port, "01", 1000) + row(1, kLoopback, port, "0A", 1000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Uid 1000 is the expected user throughout, whoever runs the test.
        EXPECT_EQ(loopbackListenerOwnedBy(kHeader + c.rows, port, 1000), c.expected);
    }
}

// The table is read only up to the end of its listeners: a check on a table that goes on
// without end still answers.
TEST(ListenerOwnerTest, CheckStopsReadingAfterTheListeners) {
    test::TempDir dir;
    const auto table = dir / "tcp";
    // A FIFO gives its reader no end of file while a writer holds it open, so a check that reads
    // to the end would hang here.
    ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
    std::promise<void> release;
    std::thread writer([&table, done = release.get_future()] {
        // Opening for writing blocks until the check opens the other end, which is why this runs
        // in its own thread.
        const int fd = ::open(table.c_str(), O_WRONLY | O_CLOEXEC);
        // The second row is a connection, and that is what tells the check that the listeners are
        // over.
        const std::string rows = kHeader + row(0, kLoopback, 8473, "0A", 1000) + row(1, kLoopback, 8473, "01", 1000);
        EXPECT_EQ(::write(fd, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
        done.wait();  // the rest of the table never comes until the test is over
        ::close(fd);
    });
    // Run asynchronously so that the wait below can time out instead of hanging the whole test.
    auto owned = std::async(std::launch::async, [&table] { return ListenerOwnerCheck{table, 1000}(8473); });
    const bool answered = owned.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Must come before the assertions: it lets the writer close the FIFO, which also frees a check
    // still waiting for the end. Leaving the test with the writer unjoined would terminate the
    // process.
    release.set_value();
    writer.join();
    ASSERT_TRUE(answered) << "the check waited for the end of the table";
    EXPECT_TRUE(owned.get());
}

TEST(ListenerOwnerTest, RealListenerIsOursAndNobodyElses) {
    StubHttpServer server([](const test::ReceivedRequest&) { return StubReply::http(200, "{}"); });
    EXPECT_TRUE(ListenerOwnerCheck{}(server.port()));
    // The same live listener is refused once a different owner is expected.
    EXPECT_FALSE((ListenerOwnerCheck{"/proc/net/tcp", ::geteuid() + 1})(server.port()));
    // A table that cannot be opened counts as not ours, so the check fails closed.
    EXPECT_FALSE((ListenerOwnerCheck{"/nonexistent/tcp", ::geteuid()})(server.port()));
}

// The client refuses to send anything to a listener whose owner is not the expected user.
TEST(ListenerOwnerTest, ClientSendsNothingToAListenerOfAnotherUser) {
    StubHttpServer server([](const test::ReceivedRequest&) { return StubReply::http(200, "{}"); });
    const auto url = EndpointURL::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/mcp");
    ASSERT_TRUE(url);

    // The stub runs as this user, so expecting the next uid makes it look like a stranger's.
    const LoopbackHttpClient foreign(*url, "secret", std::chrono::seconds(5),
                                     ListenerOwnerCheck{"/proc/net/tcp", ::geteuid() + 1});
    EXPECT_EQ(foreign.post("{}").kind, ForwardOutcome::Kind::unreachable);
    EXPECT_TRUE(server.requests().empty());

    // Same server and token without the altered uid, which shows that the owner alone caused the
    // refusal above.
    const LoopbackHttpClient ours(*url, "secret", std::chrono::seconds(5));
    const ForwardOutcome outcome = ours.post("{}");
    EXPECT_EQ(outcome.kind, ForwardOutcome::Kind::response);
    EXPECT_EQ(outcome.status, 200);
    // Exactly one request also confirms that the refused client left none behind, and it guards
    // the index below.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer secret");
}

}  // namespace
}  // namespace pelmox
