#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "PelmoxHelper/HelperConnection.h"
#include "PelmoxHelper/HelperListeningSocket.h"
#include "PelmoxHelper/HelperPeerCheck.h"
#include "PelmoxHelper/HelperLogThrottle.h"
#include "PelmoxHelper/HelperRequestHandler.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Serves the helper socket on one thread of its own with poll(2): accepts, admits or refuses
// each peer before reading anything from it, cuts the byte stream into frames, decodes
// requests, hands them to the handler and writes the replies back as they arrive from any
// thread.
//
// No peer can hold up another or the handler's queues: sockets are non-blocking; a frame that
// has begun must be complete, and queued replies must be taken, within `ioTimeout`, or the
// connection is closed; a connection with `maxOutstandingRequests` unanswered requests or
// `maxBufferedOutput` unsent bytes is not read until it catches up, and neither is any
// connection of a client (a user id) with `maxOutstandingPerClient` unanswered requests across
// its connections. Idle connections stay open: the client count follows their lifetime.
//
// Descriptors: at most `maxConnections` connections are admitted, fewer when the process's
// descriptor limit leaves less room; at the cap the listening socket is left alone until one
// closes. When accept fails for want of descriptors or memory, accepting pauses for
// `acceptBackoff`. Each of these is logged once, not per attempt; refusals are logged through
// HelperLogThrottle; so are the lines of admitted connections opened and closed.
//
// A frame over the size cap, a payload that is not a JSON object or a request without a usable
// id closes the connection; an unknown method or a bad argument is answered with code 400. A
// peer that ends its input (half-close) still gets the replies to what it sent; the connection
// closes once they are sent.
class HelperSocketListener {
public:
    struct Options {
        std::chrono::milliseconds ioTimeout{10000};
        std::size_t maxOutstandingRequests = 16;
        std::size_t maxOutstandingPerClient = 32;
        std::size_t maxBufferedOutput = 256 * 1024;
        std::size_t maxConnections = 1024;
        std::chrono::milliseconds acceptBackoff{1000};
        HelperLogThrottle::Options refusalLog = HelperLogThrottle::refusals();
        HelperLogThrottle::Options connectionLog = HelperLogThrottle::connections();
    };

    // Descriptors the rest of the daemon may still open (state and key-store writes, file
    // reads, the log) beside the connections.
    static constexpr std::size_t reservedDescriptors = 32;
    // The connection cap for `maxConnections` under the process's descriptor limit, counting
    // the descriptors open now: never below 1.
    static std::size_t connectionCapFor(std::size_t maxConnections);

    HelperSocketListener(HelperListeningSocket socket, HelperPeerCheck peerCheck,
                         std::shared_ptr<HelperRequestHandler> handler, Options options);
    HelperSocketListener(HelperListeningSocket socket, HelperPeerCheck peerCheck,
                         std::shared_ptr<HelperRequestHandler> handler)
        : HelperSocketListener(std::move(socket), std::move(peerCheck), std::move(handler), Options{}) {}
    ~HelperSocketListener();
    HelperSocketListener(const HelperSocketListener&) = delete;
    HelperSocketListener& operator=(const HelperSocketListener&) = delete;

    // Starts the listener thread. Once only.
    void start();
    // Stops accepting and reading, closes every connection (each counted down once through the
    // handler), joins the thread and removes the socket, so later clients are refused at once.
    // Replies that come later are dropped. Idempotent; not from the listener thread itself.
    void stop();

    const std::filesystem::path& path() const { return path_; }
    std::size_t connectionCap() const { return connectionCap_; }

private:
    class Mailbox;

    void run();
    bool accepting(MonotonicTime now);
    void deliverReplies();
    void acceptPending(MonotonicTime now);
    void acceptFailed(int errorNumber, MonotonicTime now);
    void admit(int fd, MonotonicTime now);
    void serve(HelperConnection& connection, short events);
    void finishTurn(std::uint64_t id, MonotonicTime now);
    bool processFrames(HelperConnection& connection);
    void dispatch(HelperConnection& connection, const HelperRequest& request);
    bool readable(const HelperConnection& connection) const;
    std::size_t& clientOutstanding(const HelperConnection& connection);
    int pollTimeoutMs(MonotonicTime now) const;
    void closeConnection(std::uint64_t id, const char* why);
    void closeAll();

    Logger log_{"com.pelmox.app.helper", "Listener"};
    std::optional<HelperListeningSocket> socket_;
    const std::filesystem::path path_;
    const HelperPeerCheck peerCheck_;
    const std::shared_ptr<HelperRequestHandler> handler_;
    const Options options_;
    std::shared_ptr<Mailbox> mailbox_;

    const std::size_t connectionCap_;

    // Listener thread only.
    std::map<std::uint64_t, std::unique_ptr<HelperConnection>> connections_;
    std::map<uid_t, std::size_t> outstandingByClient_;
    std::uint64_t nextConnectionID_ = 1;
    std::vector<char> scratch_;
    HelperLogThrottle refusals_;
    HelperLogThrottle connectionLines_;
    bool atCapLogged_ = false;
    std::optional<MonotonicTime> acceptPausedUntil_;
    bool acceptFailureLogged_ = false;

    std::thread thread_;
};

}  // namespace pelmox
