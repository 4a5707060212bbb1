#include "Services/MCP/MCPHTTPTransportCore.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

constexpr int discardChunksPerTurn = 16;

// Reads and writes on a connection never wait (its socket is non-blocking from the accept). Each
// answers the bytes moved, with `error` would_block when nothing could be moved and eof at the end
// of the stream.
std::size_t receiveNow(int fd, char* buffer, std::size_t size, std::error_code& error) {
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, size, 0);
        if (count > 0) {
            error = {};
            return static_cast<std::size_t>(count);
        }
        if (count == 0) {
            error = asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        error = std::error_code(errno, asio::error::get_system_category());
        return 0;
    }
}

// MSG_NOSIGNAL: a peer that has gone away cannot raise SIGPIPE.
std::size_t sendNow(int fd, std::string_view bytes, std::error_code& error) {
    for (;;) {
        const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count >= 0) {
            error = {};
            return static_cast<std::size_t>(count);
        }
        if (errno == EINTR) continue;
        error = std::error_code(errno, asio::error::get_system_category());
        return 0;
    }
}


using asio::ip::tcp;
using Kind = MCPHTTPTransport::ParseResult::Kind;

// Sent when a response cannot be encoded (a non-finite number in a result).
constexpr std::string_view encodeFailedBody =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"encode failed"}})";

bool isLoopback(const tcp::endpoint& peer) {
    const auto address = peer.address();
    if (address.is_v4()) return address.to_v4().is_loopback();
    return address.is_v6() && address.to_v6().is_loopback();
}

using Summary = std::function<std::string(std::size_t count, double windowSeconds)>;

// "<prefix> <count> more <what> in the last <window> s".
Summary countedLine(std::string prefix, std::string what) {
    return [prefix = std::move(prefix), what = std::move(what)](std::size_t count, double window) {
        return prefix + " " + std::to_string(count) + " more " + what + " in the last " + formatShortest(window) + " s";
    };
}

std::string capReached(std::size_t cap) {
    return "MCP: connection cap (" + std::to_string(cap) + ") reached \u2014";
}

}  // namespace

MCPHTTPTransport::Core::Core(Route route, Limits limits)
    : keepRunning(asio::make_work_guard(io)),
      route_(std::move(route)),
      limits_(limits),
      acceptPause_(io),
      deadlineTimer_(io),
      refusedLine_(io, limits.logWindow, LogLevel::error,
                   countedLine(capReached(limits.maxConnections) + " rejected", "peers")),
      evictedLine_(io, limits.logWindow, LogLevel::notice,
                   countedLine(capReached(limits.maxConnections) + " closed", "connections without a request")),
      idleLine_(io, limits.logWindow, LogLevel::notice,
                countedLine("MCP: cancelled", "connections idle past their deadline without a complete request")) {}

MCPHTTPTransport::Core::Connection::~Connection() {
    if (fd >= 0) ::close(fd);
}

void MCPHTTPTransport::Core::handle(int fd, const tcp::endpoint& peer) {
    if (!isLoopback(peer)) {
        ::close(fd);
        return;
    }
    if (!makeRoom()) {
        logThrottled(refusedLine_, capReached(limits_.maxConnections) + " rejecting new peer");
        ::close(fd);
        return;
    }
    // Reads wait for readiness and then take what is there, so a silent connection holds no buffer.
    auto connection = std::make_shared<Connection>(nextConnectionID_++, fd);
    if (!poller_.add(fd, connection->id)) {
        log_.error("MCP: a connection could not be watched: {}", std::strerror(errno));
        return;
    }
    connectionByID_.emplace(connection->id, connection);
    unvetted_.emplace(connection->id, connection);
    armDeadline(connection);
    // A client sends its request as soon as it has connected: it is usually there already, and
    // taking it at once spares a round through the reactor.
    readAvailable(connection);
}

// Lingering connections share the cap with the unanswered ones, so a peer that opens connection
// after connection and never closes them cannot run the process out of descriptors; and a peer
// that holds connections without sending a request gives way to a newcomer, so it cannot lock
// out the token holder. False when every slot holds a request that showed the token.
bool MCPHTTPTransport::Core::makeRoom() {
    while (connectionByID_.size() + draining_.size() >= limits_.maxConnections) {
        // Copies: close() takes them out of the tables they are read from.
        if (!draining_.empty()) {
            close(ConnectionPtr(draining_.begin()->second));
            continue;
        }
        if (unvetted_.empty()) return false;
        logThrottled(evictedLine_, capReached(limits_.maxConnections) +
                                       " closing the oldest connection without a request");
        close(ConnectionPtr(unvetted_.begin()->second));
    }
    return true;
}

void MCPHTTPTransport::Core::setPhase(const ConnectionPtr& connection, Phase phase) {
    const auto unvetted = [](Phase p) { return p == Phase::silent || p == Phase::head; };
    if (unvetted(connection->phase) && !unvetted(phase)) unvetted_.erase(connection->id);
    connection->phase = phase;
}

// Timers.

// Every deadline counts from acceptance; the shorter ones for the first byte and the head never
// outlast the one for the whole request.
void MCPHTTPTransport::Core::armDeadline(const ConnectionPtr& connection) {
    auto deadline = limits_.requestDeadline;
    if (connection->phase == Phase::silent) deadline = std::min(deadline, limits_.firstByteDeadline);
    if (connection->phase == Phase::head) deadline = std::min(deadline, limits_.headDeadline);
    armTimer(connection, connection->acceptedAt + deadline, deadline);
}

void MCPHTTPTransport::Core::armTimer(const ConnectionPtr& connection, std::chrono::steady_clock::time_point at,
                                      std::chrono::milliseconds deadline) {
    if (connection->deadline) deadlines_.erase(*connection->deadline);
    connection->deadline = deadlines_.emplace(at, connection);
    connection->deadlineLength = deadline;
    if (!deadlineTimerAt_ || at < *deadlineTimerAt_) armDeadlineTimer();
}

void MCPHTTPTransport::Core::cancelTimer(const ConnectionPtr& connection) {
    if (!connection->deadline) return;
    // The timer stays as it is: firing early for a deadline that went away costs one turn.
    deadlines_.erase(*connection->deadline);
    connection->deadline.reset();
}

void MCPHTTPTransport::Core::armDeadlineTimer() {
    if (deadlines_.empty()) {
        deadlineTimerAt_.reset();
        deadlineTimer_.cancel();
        return;
    }
    const auto at = deadlines_.begin()->first;
    deadlineTimerAt_ = at;
    deadlineTimer_.expires_at(at);
    deadlineTimer_.async_wait([this, at](std::error_code error) {
        // Cancelled, or set again for another time meanwhile: that wait takes over.
        if (error || deadlineTimerAt_ != at) return;
        deadlineTimerAt_.reset();
        deadlinesPassed();
    });
}

void MCPHTTPTransport::Core::deadlinesPassed() {
    const auto now = std::chrono::steady_clock::now();
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
        const ConnectionPtr connection = deadlines_.begin()->second;
        deadlines_.erase(deadlines_.begin());
        connection->deadline.reset();
        if (connection->closed) continue;
        if (connection->phase == Phase::silent || connection->phase == Phase::head ||
            connection->phase == Phase::body) {
            const double seconds = std::chrono::duration<double>(connection->deadlineLength).count();
            logThrottled(idleLine_, "MCP: connection idle past " + formatFixed(seconds, 6) +
                                        "s without a complete request \u2014 cancelling");
        }
        close(connection);
    }
    if (!deadlineTimerAt_) armDeadlineTimer();
}

// Receiving.

void MCPHTTPTransport::Core::receive(const ConnectionPtr& connection) {
    poller_.awaitReadable(connection->id, [this, connection] {
        if (!connection->closed) readAvailable(connection);
    });
}

// Every read runs on the io thread, so all connections can read through one buffer. A chunk a
// turn, so one peer's upload cannot hold the io thread. The wait is edge-triggered: it is only
// for bytes still to come, so a full chunk, after which more may be there already, is followed by
// another read at the next turn instead.
void MCPHTTPTransport::Core::readAvailable(const ConnectionPtr& connection) {
    std::error_code error;
    const std::size_t count = receiveNow(connection->fd, scratch_.data(), scratch_.size(), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
        receive(connection);
        return;
    }
    connection->buffer.append(scratch_.data(), count);
    if (!received(connection, error)) return;
    if (count < scratch_.size()) {
        receive(connection);
        return;
    }
    asio::post(io, [this, connection] {
        if (!connection->closed) readAvailable(connection);
    });
}

// Whether the request needs more bytes.
bool MCPHTTPTransport::Core::received(const ConnectionPtr& connection, std::error_code error) {
    if (connection->closed) return false;
    const bool endOfStream = error == asio::error::eof;
    if (error && !endOfStream) {
        close(connection);
        return false;
    }
    if (connection->buffer.size() > maxRequestBytes) {
        respond(connection, "413 Payload Too Large");
        return false;
    }
    const auto headEnd = connection->buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos ? connection->buffer.size() > maxHeadBytes : headEnd > maxHeadBytes) {
        respond(connection, "431 Request Header Fields Too Large");
        return false;
    }
    ParseResult result = parse(connection->buffer, requiredToken);
    if (result.kind != Kind::incomplete) {
        answer(connection, std::move(result));
        return false;
    }
    if (endOfStream) {
        close(connection);
        return false;
    }
    // A complete head that parses as incomplete has passed every check and waits for its body.
    const Phase reached = headEnd == std::string::npos ? (connection->buffer.empty() ? Phase::silent : Phase::head)
                                                       : Phase::body;
    if (reached != connection->phase) {
        setPhase(connection, reached);
        armDeadline(connection);
    }
    return true;
}

// Answering.

void MCPHTTPTransport::Core::answer(const ConnectionPtr& connection, ParseResult request) {
    // Routing and tool work are not bound by the request deadline.
    cancelTimer(connection);
    setPhase(connection, Phase::routing);
    std::string().swap(connection->buffer);
    switch (request.kind) {
        case Kind::incomplete: return;
        case Kind::badRequest: respond(connection, "400 Bad Request"); return;
        case Kind::forbidden: respond(connection, "403 Forbidden"); return;
        case Kind::unauthorized:
            respond(connection, "401 Unauthorized", {{"WWW-Authenticate", "Bearer"}});
            return;
        case Kind::request: break;
    }
    const std::string path = effectivePath(request.path);
    if (request.method == "OPTIONS") {
        respond(connection, "204 No Content");
    } else if (request.method != "POST") {
        respond(connection, "405 Method Not Allowed", {{"Allow", "POST, OPTIONS"}});
    } else if (path != "/mcp" && path != "/") {
        respond(connection, "404 Not Found");
    } else if (!isAcceptableContentType(request.contentType)) {
        respond(connection, "415 Unsupported Media Type");
    } else {
        handlePost(connection, request.body);
    }
}

void MCPHTTPTransport::Core::handlePost(const ConnectionPtr& connection, std::string_view body) {
    auto request = JSONRPCRequest::decode(body);
    if (!request) {
        sendJSONRPC(connection, JSONRPCResponse::failure(JSONValue(nullptr), JSONRPCErrorObject::parseError));
        return;
    }
    // Only version 2.0 is spoken; another one is an invalid request, not one read as 2.0.
    if ((request->id && !JSONRPCRequest::isValidID(*request->id)) || request->jsonrpc != "2.0") {
        sendJSONRPC(connection, JSONRPCResponse::failure(JSONValue(nullptr), JSONRPCErrorObject::invalidRequest));
        return;
    }
    route_(std::move(*request), makeReply(connection->id));
}

MCPHTTPTransport::Reply MCPHTTPTransport::Core::makeReply(std::uint64_t connectionID) {
    std::weak_ptr<Core> weakCore = weak_from_this();
    return [weakCore, connectionID](std::optional<JSONRPCResponse> response) {
        auto core = weakCore.lock();
        if (!core) return;
        // Answered on the io thread itself (what needs no application state): at once.
        if (core->io.get_executor().running_in_this_thread()) {
            core->deliver(connectionID, std::move(response));
            return;
        }
        asio::post(core->io, [weakCore, connectionID, response = std::move(response)]() mutable {
            if (auto core = weakCore.lock()) core->deliver(connectionID, std::move(response));
        });
    };
}

void MCPHTTPTransport::Core::deliver(std::uint64_t connectionID, std::optional<JSONRPCResponse> response) {
    auto found = connectionByID_.find(connectionID);
    // Closed meanwhile (stop, peer gone) or answered already: the answer is dropped.
    if (found == connectionByID_.end() || found->second->phase != Phase::routing) return;
    if (response) {
        sendJSONRPC(found->second, *response);
    } else {
        respond(found->second, "202 Accepted");
    }
}

void MCPHTTPTransport::Core::sendJSONRPC(const ConnectionPtr& connection, const JSONRPCResponse& response) {
    const auto body = response.encoded();
    respond(connection, "200 OK", {{"Content-Type", "application/json"}}, body ? *body : encodeFailedBody);
}

void MCPHTTPTransport::Core::respond(const ConnectionPtr& given, std::string_view status,
                                     std::map<std::string, std::string> headers, std::string_view body) {
    // Its own reference: `given` may be an entry of a table that draining takes it out of.
    const ConnectionPtr connection = given;
    setPhase(connection, Phase::replying);
    std::string().swap(connection->buffer);
    connection->outgoing = replyBytes(status, std::move(headers), body);
    connection->sent = 0;
    // A reply fits the socket's buffer unless the peer has stopped reading: written at once, it
    // needs no wait.
    if (sendRest(connection)) return;
    if (!connection->closed) {
        armTimer(connection, std::chrono::steady_clock::now() + limits_.replyTime, limits_.replyTime);
    }
}

// Writes what is left of the reply; true once it is all written (and the connection draining) or
// the connection closed on an error, false while it waits for the peer to take more.
bool MCPHTTPTransport::Core::sendRest(const ConnectionPtr& connection) {
    std::error_code error;
    while (connection->sent < connection->outgoing.size()) {
        const std::size_t written =
            sendNow(connection->fd, std::string_view(connection->outgoing).substr(connection->sent), error);
        if (error) break;
        connection->sent += written;
    }
    if (!error) {
        std::string().swap(connection->outgoing);
        drain(connection);
        return true;
    }
    if (error != asio::error::would_block && error != asio::error::try_again) {
        close(connection);
        return true;
    }
    const bool waiting = poller_.awaitWritable(connection->id, [this, connection] {
        if (!connection->closed) sendRest(connection);
    });
    if (!waiting) close(connection);
    return !waiting;
}

// Half-closes and reads the peer out until it closes. Closing a socket that still holds
// unread bytes sends a reset, which can destroy the reply before the peer reads it.
void MCPHTTPTransport::Core::drain(const ConnectionPtr& connection) {
    setPhase(connection, Phase::draining);
    connectionByID_.erase(connection->id);
    connection->drainOrder = nextDrainOrder_++;
    draining_.emplace(connection->drainOrder, connection);
    armTimer(connection, std::chrono::steady_clock::now() + limits_.linger, limits_.linger);
    ::shutdown(connection->fd, SHUT_WR);
    discard(connection);
}

// Every read runs on the io thread, so the lingering connections can all share one buffer. What
// is there is read out before waiting (the wait is for new bytes), a bounded amount a turn so that
// a peer that keeps sending cannot hold the io thread.
void MCPHTTPTransport::Core::discard(const ConnectionPtr& connection) {
    std::error_code error;
    for (int chunk = 0; chunk < discardChunksPerTurn && !error; ++chunk) {
        receiveNow(connection->fd, scratch_.data(), scratch_.size(), error);
    }
    if (!error) {
        asio::post(io, [this, connection] {
            if (!connection->closed) discard(connection);
        });
        return;
    }
    if (error != asio::error::would_block && error != asio::error::try_again) {
        close(connection);
        return;
    }
    poller_.awaitReadable(connection->id, [this, connection] {
        if (!connection->closed) discard(connection);
    });
}

void MCPHTTPTransport::Core::close(const ConnectionPtr& connection) {
    if (connection->closed) return;
    connection->closed = true;
    cancelTimer(connection);
    // Closing takes the socket out of the poller's set as well.
    poller_.remove(connection->id);
    ::close(connection->fd);
    connection->fd = -1;
    connectionByID_.erase(connection->id);
    unvetted_.erase(connection->id);
    if (connection->phase == Phase::draining) draining_.erase(connection->drainOrder);
}

// Logging that a flood cannot turn into a flood of lines.

void MCPHTTPTransport::Core::logThrottled(ThrottledLine& line, const std::string& message) {
    const auto admission = line.throttle.admit(std::chrono::steady_clock::now());
    if (admission.unreported > 0) {
        log_.log(line.level, "{}", line.summary(admission.unreported,
                                                std::chrono::duration<double>(limits_.logWindow).count()));
    }
    if (admission.logNow) {
        log_.log(line.level, "{}", message);
        return;
    }
    const auto reportAt = line.throttle.pendingReport();
    if (line.timerArmed || !reportAt) return;
    line.timerArmed = true;
    line.timer.expires_at(*reportAt);
    line.timer.async_wait([this, &line](std::error_code) {
        line.timerArmed = false;
        reportHeldBack(line);
    });
}

void MCPHTTPTransport::Core::reportHeldBack(ThrottledLine& line) {
    const std::size_t held = line.throttle.endWindow(std::chrono::steady_clock::now());
    if (held == 0) return;
    log_.log(line.level, "{}", line.summary(held, std::chrono::duration<double>(limits_.logWindow).count()));
}

// Status read by other threads.

std::optional<std::error_code> MCPHTTPTransport::Core::lastStartError() const {
    std::lock_guard lock(errorMutex_);
    return lastStartError_;
}

void MCPHTTPTransport::Core::setLastStartError(std::optional<std::error_code> error) {
    std::lock_guard lock(errorMutex_);
    lastStartError_ = error;
}

}  // namespace pelmox
