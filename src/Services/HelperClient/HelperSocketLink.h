#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Services/HelperClient/HelperLink.h"

namespace pelmox {

// A HelperLink over the helper daemon's Unix socket (the protocol of docs/helper-protocol.md).
// resume() starts one thread of its own that connects, checks that the process on the socket
// runs as a trusted user before a byte is sent, then writes requests and reads replies until
// the link ends. Replies are matched to requests by id.
//
// How the link ends: no socket, a refused connect (also after an on-demand start), an
// untrusted peer, a daemon that closes before answering anything (it refused us), a broken
// frame or invalidate(): invalidation; a socket path too long for a socket address:
// unusableAddress, said in a sentence. End of stream or a reset after at least one reply:
// interruption.
class HelperSocketLink final : public HelperLink {
public:
    struct Endpoint {
        std::filesystem::path socketPath;
        // The daemon's uid must be one of these: root for the system daemon, the developer's
        // uid for a development daemon.
        std::vector<uid_t> trustedDaemonUids{0};
        // What launchd does for a service it manages: when nothing listens, start the daemon
        // (blocking) and say whether it listens now. Empty: never started on demand.
        std::function<bool()> startOnDemand;
        std::chrono::milliseconds connectTimeout{5000};
    };

    explicit HelperSocketLink(Endpoint endpoint);
    // Ends the link without calling its handlers.
    ~HelperSocketLink() override;
    HelperSocketLink(const HelperSocketLink&) = delete;
    HelperSocketLink& operator=(const HelperSocketLink&) = delete;

    void setInvalidationHandler(std::function<void()> handler) override;
    void setInterruptionHandler(std::function<void()> handler) override;
    void setPeerRequirement(std::string requirement) override;
    void resume() override;
    void invalidate() override;
    void send(HelperRequest request, ReplyHandler reply, FailureHandler failure) override;
    std::optional<HelperLinkFailure> endedWith() const override;

    // The daemon's process id once the link is up; 0 before.
    pid_t peerPID() const;

    // What a link to a socket path too long for a socket address ends with.
    static std::string unusableSocketPathSentence(const std::filesystem::path& socketPath);

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace pelmox
