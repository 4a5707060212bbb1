// The bridge finds Pelmox when Pelmox starts, moves or renews its token after the bridge: the
// relay reads the endpoint and token files again when a post fails in any way. Real files
// and real loopback sockets; the first tests drive the relay itself, the last the program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "PelmoxMCP/BridgeFixture.h"
#include "PelmoxMCP/EndpointRelay.h"
#include "PelmoxMCP/StubHttpServer.h"

namespace pelmox::test {
namespace {

const char* const kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// A port on 127.0.0.1 that is bound but not listening: connecting to it is refused, as when
// Pelmox is not running.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot hold a port";
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// Answers 200 "{}" to the token "fresh" and 401 to anything else.
StubReply needsFreshToken(const ReceivedRequest& request) {
    if (request.header("Authorization") == "Bearer fresh") return StubReply::http(200, "{}");
    return StubReply::http(401, "", "WWW-Authenticate: Bearer\r\n");
}

class EndpointRelayTest : public BridgeFixture {
protected:
    EndpointRelay makeRelay(std::string timeoutMs = "5000") {
        variables_ = {{"HOME", home().string()},
                      {"XDG_DATA_HOME", dataHome().string()},
                      {"PELMOX_MCP_TIMEOUT_MS", std::move(timeoutMs)}};
        const Paths::Lookup lookup = [this](const char* name) -> const char* {
            const auto found = variables_.find(name);
            return found == variables_.end() ? nullptr : found->second.c_str();
        };
        return EndpointRelay(Paths::fromEnvironment(lookup), lookup);
    }

private:
    std::map<std::string, std::string, std::less<>> variables_;
};

TEST_F(EndpointRelayTest, PelmoxStartedOnAnotherPortIsFoundAtTheRefusal) {
    const RefusingPort before;
    pointAt(before.port());
    EndpointRelay relay = makeRelay();
    const auto down = relay.post(kPing);
    EXPECT_EQ(down.kind, ForwardOutcome::Kind::unreachable);
    EXPECT_TRUE(down.noListenerOfOurs);

    // Pelmox starts (on another port) and writes its files; the same relay finds it.
    StubHttpServer pelmox(needsFreshToken);
    pointAt(pelmox.port());
    writeToken("fresh\n");
    const auto up = relay.post(kPing);
    EXPECT_EQ(up.kind, ForwardOutcome::Kind::response);
    EXPECT_EQ(up.status, 200);
    EXPECT_EQ(up.body, "{}");
    EXPECT_EQ(relay.settings().endpoint->port, pelmox.port());
    EXPECT_EQ(pelmox.requests().size(), 1u);
}

TEST_F(EndpointRelayTest, ATokenWrittenAfterTheStartIsTriedAtThe401) {
    StubHttpServer pelmox(needsFreshToken);
    pointAt(pelmox.port());
    EndpointRelay relay = makeRelay();  // no token file yet
    EXPECT_EQ(relay.post(kPing).status, 401);

    writeToken("fresh\n");
    const auto answered = relay.post(kPing);
    EXPECT_EQ(answered.status, 200);
    const auto requests = pelmox.requests();
    ASSERT_EQ(requests.size(), 3u);  // refused, refused, then again with the token just read
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer fresh");
    EXPECT_EQ(requests[2].body, kPing);
}

// Files that name nothing new are not tried again, whatever the failure: nobody is asked twice
// for one line.
TEST_F(EndpointRelayTest, UnchangedFilesAreNotTriedAgain) {
    StubHttpServer pelmox(needsFreshToken);
    pointAt(pelmox.port());
    writeToken("stale\n");
    EndpointRelay relay = makeRelay();
    EXPECT_EQ(relay.post(kPing).status, 401);
    EXPECT_EQ(pelmox.requests().size(), 1u);

    StubHttpServer quiet([](const ReceivedRequest&) { return StubReply{StubReply::Kind::stayQuiet, ""}; });
    pointAt(quiet.port());
    EndpointRelay slow = makeRelay("300");
    const auto timedOut = slow.post(kPing);
    EXPECT_EQ(timedOut.kind, ForwardOutcome::Kind::unreachable);
    EXPECT_FALSE(timedOut.noListenerOfOurs);
    EXPECT_EQ(quiet.connections(), 1);
}

// Pelmox moved to another port while another program of the same user took the old one: the
// first failure there, of whatever kind, sends the bridge to the files, and the line reaches
// Pelmox at once instead of every later line meeting the stranger.
TEST_F(EndpointRelayTest, AStrangerOnTheOldPortSendsTheBridgeToTheFiles) {
    struct Case {
        const char* name;
        StubReply stranger;
    };
    const Case cases[] = {
        {"404 without a body", StubReply::http(404, "")},
        {"404 with a page", StubReply::http(404, "<html>Not Found</html>")},
        {"500", StubReply::http(500, "oops")},
        {"silence until the deadline", StubReply{StubReply::Kind::stayQuiet, ""}},
        {"closed without a word", StubReply{StubReply::Kind::closeAtOnce, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StubHttpServer stranger([&](const ReceivedRequest&) { return c.stranger; });
        writeToken("fresh\n");
        pointAt(stranger.port());
        EndpointRelay relay = makeRelay("300");

        StubHttpServer pelmox(needsFreshToken);
        pointAt(pelmox.port());  // written by Pelmox after the bridge had read the files
        const auto answered = relay.post(kPing);
        EXPECT_EQ(answered.kind, ForwardOutcome::Kind::response);
        EXPECT_EQ(answered.status, 200);
        EXPECT_EQ(answered.body, "{}");
        EXPECT_EQ(stranger.connections(), 1);
        EXPECT_EQ(relay.post(kPing).status, 200) << "and the next line goes there directly";
        EXPECT_EQ(stranger.connections(), 1);
        EXPECT_EQ(pelmox.requests().size(), 2u);
    }
}

// The program itself, started before Pelmox had written its token: the 401 makes it read the
// token that Pelmox wrote meanwhile, and the line is answered without a restart.
TEST_F(EndpointRelayTest, TheBridgeStartedBeforeThePelmoxTokenAnswersOnceItIsThere) {
    const std::filesystem::path tokenFile = pelmoxDir() / "mcp-token";
    StubHttpServer pelmox([&](const ReceivedRequest& request) {
        if (!request.header("Authorization")) {
            writeToken("fresh\n");  // Pelmox finished starting in between
        }
        return needsFreshToken(request);
    });
    pointAt(pelmox.port());
    std::filesystem::remove(tokenFile);
    const ChildRun run = runBridge(std::string(kPing) + "\n");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.out, "{}\n");
    ASSERT_EQ(pelmox.requests().size(), 2u);
    EXPECT_EQ(pelmox.requests()[1].header("Authorization"), "Bearer fresh");
}

}  // namespace
}  // namespace pelmox::test
