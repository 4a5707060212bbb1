#pragma once

// The io-thread side of MCPHTTPTransport. Private to the transport's sources.

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Logging/Logger.h"
#include "Services/MCP/ConnectionPoller.h"
#include "Services/MCP/LogLineThrottle.h"
#include "Services/MCP/MCPHTTPTransport.h"

namespace pelmox {

// Everything below except the atomics, `lastStartError` and `io` is touched only on the io
// thread. Handlers capture `this` plainly: they run only on the io thread, which the transport
// joins before it releases the core. Only the Reply handed to the router, which may outlive the
// transport, holds the core weakly.
class MCPHTTPTransport::Core : public std::enable_shared_from_this<Core> {
public:
    Core(Route route, Limits limits);

    // Declared first so that it is destroyed last, after every socket and timer.
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning;

    void start(std::uint16_t port);
    void teardown();
    void deliver(std::uint64_t connectionID, std::optional<JSONRPCResponse> response);

    std::optional<std::string> requiredToken;
    std::function<void(std::uint16_t)> onListening;
    std::function<void(std::error_code)> onStartError;

    std::atomic<bool> listening{false};
    std::atomic<std::uint16_t> boundPort{0};  // 0 while not listening
    std::optional<std::error_code> lastStartError() const;

private:
    // silent: nothing received yet; head: part of the head; body: the head passed the checks
    // and the body is still arriving. Connections in the first two have shown no token and
    // make room for newcomers when every slot is taken.
    enum class Phase { silent, head, body, routing, replying, draining };

    struct Connection {
        Connection(std::uint64_t id, int fd) : id(id), fd(fd) {}
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        std::uint64_t id;  // also its key in the poller
        int fd;            // non-blocking; -1 once closed
        std::chrono::steady_clock::time_point acceptedAt = std::chrono::steady_clock::now();
        // Its entry in `deadlines_` while one is set, and that deadline's length for the log.
        std::optional<std::multimap<std::chrono::steady_clock::time_point,
                                    std::shared_ptr<Connection>>::iterator> deadline;
        std::chrono::milliseconds deadlineLength{0};
        Phase phase = Phase::silent;
        std::uint64_t drainOrder = 0;  // its key in `draining_` once answered
        bool closed = false;
        std::string buffer;
        std::string outgoing;
        std::size_t sent = 0;  // of `outgoing`, while the peer is slow to take it
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    // One kind of log line that a flood could repeat: its first occurrence is written, the rest
    // are counted and reported once per window.
    struct ThrottledLine {
        ThrottledLine(asio::io_context& io, std::chrono::milliseconds window, LogLevel level,
                      std::function<std::string(std::size_t count, double windowSeconds)> summary)
            : throttle(window), timer(io), level(level), summary(std::move(summary)) {}
        LogLineThrottle throttle;
        asio::steady_timer timer;
        bool timerArmed = false;
        LogLevel level;
        std::function<std::string(std::size_t count, double windowSeconds)> summary;
    };

    std::error_code startListener(std::uint16_t port, bool isFallback);
    void listenerFailed(std::error_code error);
    void listenerReady();
    void acceptWaiting();
    void handle(int fd, const asio::ip::tcp::endpoint& peer);

    void setPhase(const ConnectionPtr& connection, Phase phase);
    void armDeadline(const ConnectionPtr& connection);
    void armTimer(const ConnectionPtr& connection, std::chrono::steady_clock::time_point at,
                  std::chrono::milliseconds deadline);
    void cancelTimer(const ConnectionPtr& connection);
    void armDeadlineTimer();
    void deadlinesPassed();
    void receive(const ConnectionPtr& connection);
    void readAvailable(const ConnectionPtr& connection);
    bool received(const ConnectionPtr& connection, std::error_code error);
    void answer(const ConnectionPtr& connection, ParseResult request);
    void handlePost(const ConnectionPtr& connection, std::string_view body);
    Reply makeReply(std::uint64_t connectionID);
    void sendJSONRPC(const ConnectionPtr& connection, const JSONRPCResponse& response);
    void respond(const ConnectionPtr& connection, std::string_view status,
                 std::map<std::string, std::string> headers = {}, std::string_view body = {});
    bool sendRest(const ConnectionPtr& connection);
    bool makeRoom();
    void drain(const ConnectionPtr& connection);
    void discard(const ConnectionPtr& connection);
    void close(const ConnectionPtr& connection);

    void logThrottled(ThrottledLine& line, const std::string& message);
    void reportHeldBack(ThrottledLine& line);

    void setLastStartError(std::optional<std::error_code> error);

    Route route_;
    Limits limits_;
    Logger log_{"com.pelmox.app", "mcp"};
    // Every socket's readiness, the listener's included.
    ConnectionPoller poller_{io};
    std::optional<asio::ip::tcp::acceptor> listener_;
    bool listenerIsFallback_ = false;
    std::uint64_t listenerGeneration_ = 0;
    // The listener's key in the poller: apart from the connections' ids, and new for each listener.
    std::uint64_t listenerKey() const { return (std::uint64_t{1} << 63) | listenerGeneration_; }
    asio::steady_timer acceptPause_;
    std::map<std::uint64_t, ConnectionPtr> connectionByID_;  // not yet answered
    // Silent or with half a head: no token shown yet. Oldest first, the first to make room.
    std::map<std::uint64_t, ConnectionPtr> unvetted_;
    // Answered, waiting for the peer to close, oldest first. Counted against the cap too.
    std::map<std::uint64_t, ConnectionPtr> draining_;
    // Bytes are read here, then kept by the connection; lingering peers' bytes are thrown away.
    std::vector<char> scratch_ = std::vector<char>(readChunkBytes);
    std::uint64_t nextConnectionID_ = 1;
    // Every connection's deadline, soonest first, behind one timer: a request moves its own
    // deadline three or four times, and only a sooner one than the timer's sets it again.
    std::multimap<std::chrono::steady_clock::time_point, ConnectionPtr> deadlines_;
    asio::steady_timer deadlineTimer_;
    std::optional<std::chrono::steady_clock::time_point> deadlineTimerAt_;
    std::uint64_t nextDrainOrder_ = 1;

    ThrottledLine refusedLine_;
    ThrottledLine evictedLine_;
    ThrottledLine idleLine_;

    mutable std::mutex errorMutex_;
    std::optional<std::error_code> lastStartError_;
};

}  // namespace pelmox
