/*
 * Runs the listener on a real Unix socket and talks to it through HelperSocketClient or with raw
 * bytes. The fixture's handler records connections, peers and requests; it answers ping and
 * getState at once but holds the replies to commands such as setChargeLimit until releaseOldest()
 * is called. That lets a test fix the moment of a reply and look at limits while requests are
 * open. The listener works alongside the test, so counts that change after a client acts are
 * awaited with waitFor before they are checked.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "Helper/HelperFrame.h"
#include "PelmoxHelper/ListenerFixture.h"
#include "Platform/Logging/Logger.h"

namespace pelmox::test {
namespace {

// Puts the payload's length in front as four bytes, highest first: "[1,2]" has 5 bytes and gets 00
// 00 00 05. The payload is not checked, so tests can frame text that is no valid request.
std::string frameOf(std::string_view payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xFF);
    return frame + std::string(payload);
}

std::string requestFrame(std::uint64_t id, HelperMethod method) {
    return encodeHelperFrame(requestOf(id, method).toJson());
}

using HelperSocketListenerTest = ListenerFixture;

TEST_F(HelperSocketListenerTest, AnAdmittedClientIsCountedServedAndCountedDownOnce) {
    startListener();
    {
        // The client lives only in this block. Its end closes the connection, which the wait below
        // expects to be counted.
        const auto client = connect();
        EXPECT_EQ(client->daemonPID(), ::getpid());
        EXPECT_EQ(client->call(requestOf(1, HelperMethod::ping)),
                  HelperReply::pid(1, static_cast<std::uint64_t>(::getpid())));
        EXPECT_EQ(client->call(requestOf(2, HelperMethod::getState)).data, (nlohmann::json{{"fake", true}}));
        EXPECT_EQ(handler_->connects(), 1);
        // The handler notes the peer with each request, so two calls on one connection give two
        // entries.
        ASSERT_EQ(handler_->peers().size(), 2u);
        EXPECT_EQ(handler_->peers()[0].pid, ::getpid());
        EXPECT_EQ(handler_->peers()[0].uid, ::getuid());
        EXPECT_EQ(handler_->peers()[0].executable, ownExecutable());
    }
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->disconnects() == 1; }));
    // Opens and closes a connection of its own, which brings both counts to 2. A second count for
    // the first client would show up here.
    expectServing();
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->disconnects() == 2; }));
    EXPECT_EQ(handler_->connects(), 2);
}

TEST_F(HelperSocketListenerTest, PeersThatAreNotAllowedAreClosedBeforeAnythingIsRead) {
    struct Case {
        const char* name;
        HelperPeerCheck check;
        std::string logged;
    };
    // Each row fails one part of the check: the uid, then the executable, then the config as a
    // whole. The uid and executable rows keep the other part valid, so the logged reason can come
    // only from the part under test.
    const std::vector<Case> cases = {
        {"uid not listed", HelperPeerCheck::allow({::getuid() + 1}, {ownExecutable()}),
         "uid " + std::to_string(::getuid()) + " is not allowed"},
        {"executable not listed", HelperPeerCheck::allow({::getuid()}, {"/usr/bin/true"}),
         "executable " + ownExecutable().string() + " is not allowed"},
        {"no usable config", HelperPeerCheck::refuseAll("/etc/pelmox/helper.json cannot be opened"),
         "no usable config (/etc/pelmox/helper.json cannot be opened)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        // A new handler for each row, so that the zero counts below speak for this row alone.
        handler_ = std::make_shared<RecordingHandler>();
        startListener(row.check);
        const auto client = connect();
        try {
            client->sendBytes(requestFrame(1, HelperMethod::ping));
        } catch (const HelperClientError&) {
            // Already closed by the listener: just as good.
        }
        // No value means that the connection ended without a reply.
        EXPECT_EQ(client->receiveMessage(), std::nullopt);
        EXPECT_EQ(handler_->connects(), 0);
        EXPECT_TRUE(handler_->requests().empty());
        EXPECT_EQ(log.count(LogLevel::error, row.logged), 1u);
        EXPECT_EQ(log.count(LogLevel::error, "refusing connection pid=" + std::to_string(::getpid())), 1u);
        // Ends this listener before the next row starts one on the same path.
        listener_.reset();
    }
}

TEST_F(HelperSocketListenerTest, BrokenFramesCloseTheirConnectionOnly) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first two rows give their length explicitly, since a zero byte would otherwise end the
    // string. Their headers read 65537, one more than 64 KiB, and 4294967295. The rows made with
    // frameOf have a correct length, so there the payload itself is at fault. Without a usable id
    // there is nothing to address an answer to, so the connection closes.
    const std::vector<Case> cases = {
        {"header over 64 KiB", std::string("\x00\x01\x00\x01", 4) + std::string(100, '{')},
        {"header of 4 GiB", std::string("\xff\xff\xff\xff", 4)},
        {"not JSON", frameOf("ping please")},
        {"invalid UTF-8", frameOf("{\"id\":1,\"method\":\"\xff\"}")},
        {"JSON array", frameOf("[1,2]")},
        {"no id", frameOf(R"({"method":"ping"})")},
        {"negative id", frameOf(R"({"id":-1,"method":"ping"})")},
        {"string id", frameOf(R"({"id":"1","method":"ping"})")},
        {"empty payload", frameOf("")},
    };
    startListener();
    int connections = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Connected before the broken frame is sent and used after it, to show that the other
        // connection survives.
        const auto bystander = connect();
        const auto client = connect();
        connections += 2;
        client->sendBytes(row.bytes);
        EXPECT_EQ(client->receiveMessage(), std::nullopt);
        EXPECT_EQ(bystander->call(requestOf(7, HelperMethod::ping)).id, 7u);
    }
    // Bystanders disconnect too as their rows end, so the count may go past the number of rows.
    EXPECT_TRUE(handler_->waitFor([&] { return handler_->disconnects() >= static_cast<int>(cases.size()); }));
    const auto requests = handler_->requests();
    EXPECT_EQ(requests.size(), cases.size());  // only the bystanders' pings
    for (const auto& request : requests) EXPECT_EQ(request.method, HelperMethod::ping);
}

TEST_F(HelperSocketListenerTest, UndecodableRequestsWithAnIdAreAnsweredWith400) {
    struct Case {
        std::string payload;
        std::string message;
    };
    // The id is readable in every row, so the error can be answered. Method names are
    // case-sensitive, 256 is the first value beyond 8 bits, and neither "80" nor 1 is converted to
    // the expected type.
    const std::vector<Case> cases = {
        {R"({"id":3,"method":"setBCLM"})", "method \"setBCLM\" is unknown"},
        {R"({"id":3,"method":"Ping"})", "method \"Ping\" is unknown"},
        {R"({"id":3})", "method is missing"},
        {R"({"id":3,"method":"setChargeLimit","args":{"limit":"80"}})", "limit is not an integer"},
        {R"({"id":3,"method":"setChargeLimit","args":{"limit":256}})", "limit is not an unsigned 8-bit integer"},
        {R"({"id":3,"method":"setChargeLimit","args":{}})", "limit is missing"},
        {R"({"id":3,"method":"setChargeLimit","args":[80]})", "args is not a JSON object"},
        {R"({"id":3,"method":"forceDischarge","args":{"enabled":1}})", "enabled is not a boolean"},
        {R"({"id":3,"method":"ping","args":"x"})", "args is not a JSON object"},
    };
    startListener();
    const auto client = connect();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.payload);
        client->sendBytes(frameOf(row.payload));
        const auto reply = client->receiveMessage();
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["id"], 3);
        EXPECT_EQ((*reply)["success"], false);
        EXPECT_EQ((*reply)["error"]["domain"], "PelmoxHelperError");
        EXPECT_EQ((*reply)["error"]["code"], 400);
        EXPECT_EQ((*reply)["error"]["message"], row.message);
    }
    // A request that cannot be decoded is answered by the listener and does not reach the handler.
    EXPECT_TRUE(handler_->requests().empty());
    // The connection stays usable.
    EXPECT_EQ(client->call(requestOf(4, HelperMethod::ping)).id, 4u);
    EXPECT_EQ(handler_->connects(), 1);
}

TEST_F(HelperSocketListenerTest, AHugeUnknownMethodNameStillGetsAnAnswer) {
    startListener();
    const auto client = connect();
    // The JSON around the name takes 20 bytes, so the payload is 44 bytes under the limit. An
    // error that quoted the whole name would need more than those 44 bytes for its other fields
    // and would not fit in a frame, so the message is not compared here.
    const std::string name(helperFrameMaxPayload - 64, 'm');
    client->sendBytes(frameOf(R"({"id":5,"method":")" + name + "\"}"));
    const auto reply = client->receiveMessage();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["id"], 5);
    EXPECT_EQ((*reply)["error"]["code"], 400);
}

TEST_F(HelperSocketListenerTest, PipelinedAndSplitRequestsAreAllAnswered) {
    startListener();
    const auto client = connect();
    std::string stream;
    for (std::uint64_t id = 10; id < 20; ++id) stream += requestFrame(id, HelperMethod::ping);
    // The first 37 bytes go out one at a time, which splits even the length header. The rest
    // follows in one piece, so several frames can arrive in a single read. The listener has to
    // join and split them by length alone.
    for (char byte : stream.substr(0, 37)) client->sendBytes(std::string_view(&byte, 1));
    client->sendBytes(stream.substr(37));
    // Replies are expected in the order of the requests.
    for (std::uint64_t id = 10; id < 20; ++id) {
        const auto reply = client->receiveMessage();
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["id"], id);
    }
}

TEST_F(HelperSocketListenerTest, ASlowPeerNeitherBlocksOthersNorStaysForever) {
    HelperSocketListener::Options options;
    // Short, so that the test does not have to wait long for the unfinished frame to expire.
    options.ioTimeout = std::chrono::milliseconds(300);
    startListener(ownPeerCheck(), options);
    const auto slow = connect();
    slow->sendBytes(requestFrame(1, HelperMethod::ping).substr(0, 9));  // header and a little
    const auto other = connect();
    EXPECT_EQ(other->call(requestOf(2, HelperMethod::ping)).id, 2u);
    // The unfinished frame runs into the deadline; the idle connection does not.
    EXPECT_EQ(slow->receiveMessage(), std::nullopt);
    EXPECT_EQ(other->call(requestOf(3, HelperMethod::ping)).id, 3u);
    // Both are pings of the other client; the unfinished frame did not become a request.
    EXPECT_EQ(handler_->requests().size(), 2u);
}

TEST_F(HelperSocketListenerTest, RepliesFromAnotherThreadReachTheirOwnConnection) {
    startListener();
    const auto first = connect();
    const auto second = connect();
    // The handler holds the replies to both commands, so they are open at the same time on two
    // connections.
    first->send(requestOf(1, HelperMethod::setChargeLimit));
    second->send(requestOf(2, HelperMethod::clearChargeLimit));
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() == 2; }));
    // A held reply holds up nobody.
    EXPECT_EQ(second->call(requestOf(3, HelperMethod::ping)).id, 3u);
    // The join makes this sequential; what matters is that the replies are given on a thread other
    // than the listener's. Which one was held first does not matter, as each must reach the
    // connection that asked.
    std::thread([this] {
        handler_->releaseOldest();
        handler_->releaseOldest();
    }).join();
    EXPECT_EQ(first->receiveMessage(), (nlohmann::json{{"id", 1}, {"success", true}}));
    EXPECT_EQ(second->receiveMessage(), (nlohmann::json{{"id", 2}, {"success", true}}));
}

TEST_F(HelperSocketListenerTest, AConnectionWithTooManyUnansweredRequestsIsReadNoFurther) {
    HelperSocketListener::Options options;
    options.maxOutstandingRequests = 2;
    startListener(ownPeerCheck(), options);
    const auto client = connect();
    // All three are sent, but the limit of two keeps the third from the handler.
    for (std::uint64_t id = 1; id <= 3; ++id) client->send(requestOf(id, HelperMethod::clearChargeLimit));
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() == 2; }));
    EXPECT_EQ(connect()->call(requestOf(9, HelperMethod::ping)).id, 9u);
    EXPECT_EQ(handler_->requests().size(), 3u);  // two held, plus the other connection's ping
    // Answering id 1 frees a place, so id 3 is delivered and two are held again, now 2 and 3.
    handler_->releaseOldest();
    EXPECT_EQ((*client->receiveMessage())["id"], 1);
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() == 2; }));
    EXPECT_EQ(handler_->requests().back().id, 3u);
}

// Many connections of one client cannot each hold the per-connection maximum: the client's
// unanswered requests are capped across them, so others are not queued behind a flood.
TEST_F(HelperSocketListenerTest, OneClientsConnectionsShareOneCapOfUnansweredRequests) {
    HelperSocketListener::Options options;
    options.maxOutstandingRequests = 2;
    options.maxOutstandingPerClient = 3;
    // The second uid is admitted as well, so that another user can ping during the flood.
    startListener(HelperPeerCheck::allow({::getuid(), nobodyUid}, {ownExecutable()}), options);
    std::vector<std::unique_ptr<HelperSocketClient>> flood;
    std::uint64_t id = 1;
    // Four connections with two requests each make eight. The limit per connection alone would let
    // all of them through; the limit per client stops at three.
    for (int i = 0; i < 4; ++i) {
        flood.push_back(connect());
        flood.back()->send(requestOf(id++, HelperMethod::clearChargeLimit));
        flood.back()->send(requestOf(id++, HelperMethod::clearChargeLimit));
    }
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() == 3; }));
    // Only root can act as another user, so this part is skipped otherwise. The directory is
    // opened up so that the other user can reach the socket in it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
        EXPECT_TRUE(pingsAsUser(nobodyUid, socketPath(), std::chrono::seconds(5)));
    }
    EXPECT_EQ(handler_->heldReplies(), 3u);

    // An answer frees one place; a closed connection frees the places of its unanswered requests.
    handler_->releaseOldest();
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() == 3; }));
    flood.front().reset();
    // The handler still holds the reply for the closed connection, but it no longer counts against
    // the client. Three for open connections and that one make four.
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() >= 4; }));
    EXPECT_EQ(handler_->heldReplies(), 4u);  // one still held for the closed connection
}

// A client that ends its side after its requests (a half-close) still gets every reply; then
// the connection closes and is counted down once.
TEST_F(HelperSocketListenerTest, AHalfClosedClientStillGetsItsReplies) {
    startListener();
    const auto client = connect();
    client->send(requestOf(1, HelperMethod::setChargeLimit));
    client->send(requestOf(2, HelperMethod::ping));
    // Six bytes are the length header and two bytes of payload, so this frame can't be completed.
    client->sendBytes(requestFrame(3, HelperMethod::ping).substr(0, 6));  // cut short by the end
    client->finishSending();
    // The ping is answered at once while the reply to id 1 is held, so id 2 arrives first.
    EXPECT_EQ(client->receiveMessage(), (nlohmann::json{{"id", 2}, {"pid", ::getpid()}}));
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() == 1; }));
    // The open reply keeps the connection alive although the client has finished sending.
    EXPECT_EQ(handler_->disconnects(), 0);
    handler_->releaseOldest();
    EXPECT_EQ(client->receiveMessage(), (nlohmann::json{{"id", 1}, {"success", true}}));
    EXPECT_EQ(client->receiveMessage(), std::nullopt);
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->disconnects() == 1; }));
    // The cut frame is not counted as a request.
    EXPECT_EQ(handler_->requests().size(), 2u);
}

// The socket is open to every local user: a stream of refusals gives a few lines and a count,
// not a line each.
TEST_F(HelperSocketListenerTest, RefusalsAreLoggedAFewAtATimeAndCounted) {
    LogCapture log;
    HelperSocketListener::Options options;
    // Long enough that the window does not end during the test, so the summary comes from stop().
    options.refusalLog.window = std::chrono::hours(1);
    options.refusalLog.linesPerWindow = 3;
    startListener(HelperPeerCheck::allow({::getuid() + 1}, {ownExecutable()}), options);
    for (int i = 0; i < 25; ++i) {
        const auto client = connect();
        EXPECT_EQ(client->receiveMessage(), std::nullopt);
    }
    listener_->stop();
    // Of 25 refusals three are logged and 22 summed up in one line, four lines in all.
    EXPECT_EQ(log.count(LogLevel::error, "refusing connection pid="), 3u);
    EXPECT_EQ(log.count(LogLevel::error, "refused 22 more connections"), 1u);
    EXPECT_EQ(log.count(LogLevel::error), 4u);
}

// Admitted clients that connect and leave over and over do not fill the log either.
TEST_F(HelperSocketListenerTest, ConnectionsOpenedAndClosedAreLoggedAFewAtATimeAndCounted) {
    LogCapture log;
    HelperSocketListener::Options options;
    options.connectionLog.window = std::chrono::hours(1);
    startListener(ownPeerCheck(), options);
    for (int i = 0; i < 20; ++i) {
        const auto client = connect();
        client->send(requestOf(1, HelperMethod::ping));
        EXPECT_TRUE(client->receiveMessage().has_value());
    }
    // Every close has to be counted before stop(), or the number in the summary would vary.
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->disconnects() == 20; }));
    listener_->stop();
    // Twenty connections give 20 opening and 20 closing lines. Both kinds share one allowance:
    // five are written and the other 35 are summed up.
    EXPECT_EQ(log.count(LogLevel::notice, "accepted connection") + log.count(LogLevel::notice, "connection closed"), 5u);
    EXPECT_EQ(log.count(LogLevel::notice, "35 more connection lines within 3600 s"), 1u);
}

TEST_F(HelperSocketListenerTest, RepliesAfterTheClientLeftAreDropped) {
    startListener();
    {
        const auto client = connect();
        client->send(requestOf(1, HelperMethod::resetAllSMCKeys));
        ASSERT_TRUE(handler_->waitFor([this] { return handler_->heldReplies() == 1; }));
    }
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->disconnects() == 1; }));
    // The reply now has no connection to go to. The listener must drop it and go on serving, which
    // the next call checks.
    handler_->releaseOldest();
    expectServing();
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->disconnects() == 2; }));
    EXPECT_EQ(handler_->connects(), 2);
}

TEST_F(HelperSocketListenerTest, StopClosesEveryConnectionAndCountsEachDownOnce) {
    startListener();
    const auto first = connect();
    const auto second = connect();
    // A client may be connected before the listener has admitted it. Without this wait, stop()
    // could come before both are counted.
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->connects() == 2; }));
    listener_->stop();
    // A second stop must neither fail nor count the disconnects again.
    listener_->stop();
    // Checked without waiting: stop() has to report each disconnect before it returns.
    EXPECT_EQ(handler_->disconnects(), 2);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socketPath())));
    EXPECT_EQ(first->receiveMessage(), std::nullopt);
    EXPECT_EQ(second->receiveMessage(), std::nullopt);
}

TEST_F(HelperSocketListenerTest, TheClientRefusesADaemonOfAnotherUser) {
    startListener();
    try {
        // Accepts only a daemon whose uid is one above the real one, so the constructor itself has
        // to throw.
        HelperSocketClient client(socketPath(), {{::geteuid() + 1}, std::chrono::seconds(5)});
        ADD_FAILURE() << "connected to an untrusted daemon";
    } catch (const HelperClientError& error) {
        EXPECT_NE(std::string(error.what()).find("is not trusted"), std::string::npos) << error.what();
    }
    // Nothing was sent: the listener saw a connection and no request.
    ASSERT_TRUE(handler_->waitFor([this] { return handler_->disconnects() == 1; }));
    EXPECT_TRUE(handler_->requests().empty());
}

TEST_F(HelperSocketListenerTest, TheClientGivesUpAtItsDeadline) {
    startListener();
    // The handler gives no reply to cancelTopUp here, so only the 200 ms deadline can end the
    // call. The second check has no socket at its path, and there the constructor throws.
    HelperSocketClient client(socketPath(), {{::geteuid()}, std::chrono::milliseconds(200)});
    EXPECT_THROW(client.call(requestOf(1, HelperMethod::cancelTopUp)), HelperClientError);
    EXPECT_THROW(HelperSocketClient(tmp_ / "nobody.sock", {{::geteuid()}, std::chrono::milliseconds(200)}),
                 HelperClientError);
}

}  // namespace
}  // namespace pelmox::test
