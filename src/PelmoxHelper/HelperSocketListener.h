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
#include "PelmoxHelper/HelperRequestHandler.h"
#include "Platform/Logger.h"

namespace pelmox {

// Serves the helper socket on one thread of its own with poll(2): accepts, admits or refuses
// each peer before reading anything from it, cuts the byte stream into frames, decodes
// requests, hands them to the handler and writes the replies back as they arrive from any
// thread.
//
// No peer can hold up another or the handler's queues: sockets are non-blocking; a frame that
// has begun must be complete, and queued replies must be taken, within `ioTimeout`, or the
// connection is closed; a connection with `maxOutstandingRequests` unanswered requests or
// `maxBufferedOutput` unsent bytes is not read until it catches up. Idle connections stay open:
// the client count follows their lifetime.
//
// A frame over the size cap, a payload that is not a JSON object or a request without a usable
// id closes the connection; an unknown method or a bad argument is answered with code 400.
class HelperSocketListener {
public:
    struct Options {
        std::chrono::milliseconds ioTimeout{10000};
        std::size_t maxOutstandingRequests = 16;
        std::size_t maxBufferedOutput = 256 * 1024;
    };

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

private:
    class Mailbox;

    void run();
    void deliverReplies();
    void acceptPending();
    void admit(int fd);
    void serve(HelperConnection& connection, short events);
    void finishTurn(std::uint64_t id, MonotonicTime now);
    bool processFrames(HelperConnection& connection);
    void dispatch(HelperConnection& connection, const HelperRequest& request);
    bool readable(const HelperConnection& connection) const;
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

    // Listener thread only.
    std::map<std::uint64_t, std::unique_ptr<HelperConnection>> connections_;
    std::uint64_t nextConnectionID_ = 1;
    std::vector<char> scratch_;

    std::thread thread_;
};

}  // namespace pelmox
