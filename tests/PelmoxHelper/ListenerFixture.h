#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Helper/HelperSocketClient.h"
#include "PelmoxHelper/HelperSocketListener.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// The test binary itself, as the kernel names it: what a peer check sees of the test's clients.
std::filesystem::path ownExecutable();

// A request handler that records what the listener hands it. ping, getState and capabilities
// answer at once; every other method's reply is held until the test releases it.
class RecordingHandler : public HelperRequestHandler {
public:
    void clientDidConnect() override;
    void clientDidDisconnect() override;
    void handle(const HelperRequest& request, const HelperPeer& peer, Reply reply) override;

    int connects() const;
    int disconnects() const;
    std::vector<HelperRequest> requests() const;
    std::vector<HelperPeer> peers() const;
    std::size_t heldReplies() const;

    // Answers the oldest held request with success, from the calling thread.
    void releaseOldest();

    // Blocks until `condition` holds or 10 s pass; checked again after every recorded event.
    [[nodiscard]] bool waitFor(const std::function<bool()>& condition);

private:
    struct Held {
        std::uint64_t id;
        Reply reply;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
    int connects_ = 0;
    int disconnects_ = 0;
    std::vector<HelperRequest> requests_;
    std::vector<HelperPeer> peers_;
    std::vector<Held> held_;
};

// A listener on a socket in a fresh temporary directory, admitting the test's own uid and
// executable unless a test asks otherwise.
class ListenerFixture : public ::testing::Test {
protected:
    ListenerFixture();
    ~ListenerFixture() override;

    void startListener(HelperPeerCheck check, HelperSocketListener::Options options = {});
    void startListener() { startListener(ownPeerCheck()); }
    static HelperPeerCheck ownPeerCheck();

    std::unique_ptr<HelperSocketClient> connect() const;
    // A ping on a fresh connection answers: the listener still serves.
    void expectServing() const;

    std::filesystem::path socketPath() const { return tmp_ / "helper.sock"; }

    TempDir tmp_;
    std::shared_ptr<RecordingHandler> handler_ = std::make_shared<RecordingHandler>();
    std::unique_ptr<HelperSocketListener> listener_;
};

HelperRequest requestOf(std::uint64_t id, HelperMethod method);

// The user id "nobody" runs as: the other local user of tests that run as root.
inline constexpr uid_t nobodyUid = 65534;

// Sends a ping over a fresh connection from a child process that runs as `uid` (root only) and
// tells whether a reply frame came back within `timeout`. The child makes system calls only.
bool pingsAsUser(uid_t uid, const std::filesystem::path& socketPath, std::chrono::milliseconds timeout);

}  // namespace pelmox::test
