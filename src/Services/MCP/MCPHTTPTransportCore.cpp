#include "Services/MCP/MCPHTTPTransportCore.h"

#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

using asio::ip::tcp;
using Kind = MCPHTTPTransport::ParseResult::Kind;

// Sent when a response cannot be encoded (a non-finite number in a result).
constexpr std::string_view encodeFailedBody =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"encode failed"}})";

// Pause before accepting again after a failed accept (out of descriptors, say), so the failure
// does not turn into a busy loop.
constexpr auto acceptRetryDelay = std::chrono::milliseconds(100);

bool isLoopback(const tcp::endpoint& peer) {
    const auto address = peer.address();
    if (address.is_v4()) return address.to_v4().is_loopback();
    return address.is_v6() && address.to_v6().is_loopback();
}

}  // namespace

MCPHTTPTransport::Core::Core(Route route, Limits limits)
    : keepRunning(asio::make_work_guard(io)),
      route_(std::move(route)),
      limits_(limits),
      acceptPause_(io) {}

// The listener.

void MCPHTTPTransport::Core::start(std::uint16_t port) {
    if (listener_) return;
    setLastStartError(std::nullopt);
    startListener(port, false);
}

// Returns the error when the listener cannot even be created; bind failures go through
// listenerFailed.
std::error_code MCPHTTPTransport::Core::startListener(std::uint16_t port, bool isFallback) {
    tcp::acceptor acceptor(io);
    std::error_code error;
    acceptor.open(tcp::v4(), error);
    if (error) {
        setLastStartError(error);
        log_.error("MCP listener could not be created: {}", error.message());
        if (onStartError) onStartError(error);
        return error;
    }
    std::error_code ignored;
    acceptor.set_option(tcp::acceptor::reuse_address(true), ignored);
    listener_.emplace(std::move(acceptor));
    listenerIsFallback_ = isFallback;
    ++listenerGeneration_;

    listener_->bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    if (!error) listener_->listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        listenerFailed(error);
    } else {
        listenerReady();
    }
    return {};
}

void MCPHTTPTransport::Core::listenerFailed(std::error_code error) {
    if (!listenerIsFallback_ && isAddressInUse(error)) {
        teardown();
        if (auto fallbackError = startListener(0, true)) {
            setLastStartError(fallbackError);
            log_.error("MCP listener fallback bind failed: {}", fallbackError.message());
            if (onStartError) onStartError(fallbackError);
        }
        return;
    }
    setLastStartError(error);
    log_.error("MCP listener failed to bind: {}", error.message());
    if (onStartError) onStartError(error);
    teardown();
}

void MCPHTTPTransport::Core::listenerReady() {
    std::error_code error;
    const auto local = listener_->local_endpoint(error);
    if (error) return;
    const std::uint16_t port = local.port();
    boundPort.store(port);
    listening.store(true);
    log_.notice("MCP listener ready on 127.0.0.1:{}{}", port, listenerIsFallback_ ? " (fallback port)" : "");
    acceptNext();
    if (onListening) onListening(port);
}

void MCPHTTPTransport::Core::teardown() {
    if (listener_) {
        std::error_code ignored;
        listener_->close(ignored);
        listener_.reset();
    }
    acceptPause_.cancel();
    listening.store(false);
    boundPort.store(0);
    for (auto* table : {&connectionByID_, &draining_}) {
        auto connections = std::move(*table);
        table->clear();
        for (auto& [id, connection] : connections) close(connection);
    }
}

void MCPHTTPTransport::Core::acceptNext() {
    listener_->async_accept([this, generation = listenerGeneration_](std::error_code error, tcp::socket socket) {
        // A completion of a listener that was closed meanwhile is dropped with its socket.
        if (!listener_ || generation != listenerGeneration_) return;
        if (!error) {
            handle(std::move(socket));
            acceptNext();
            return;
        }
        acceptPause_.expires_after(acceptRetryDelay);
        acceptPause_.async_wait([this, generation](std::error_code waitError) {
            if (waitError || !listener_ || generation != listenerGeneration_) return;
            acceptNext();
        });
    });
}

void MCPHTTPTransport::Core::handle(tcp::socket socket) {
    std::error_code error;
    const auto peer = socket.remote_endpoint(error);
    if (error || !isLoopback(peer)) {
        socket.close(error);
        return;
    }
    if (!makeRoom()) {
        log_.error("MCP: connection cap ({}) reached — rejecting new peer", limits_.maxConnections);
        socket.close(error);
        return;
    }
    auto connection = std::make_shared<Connection>(nextConnectionID_++, std::move(socket));
    connectionByID_.emplace(connection->id, connection);
    armTimer(connection, limits_.requestDeadline);
    receive(connection);
}

// Lingering connections share the cap with the unanswered ones, so a peer that opens connection
// after connection and never closes them cannot run the process out of descriptors. False when
// every slot holds an unanswered request.
bool MCPHTTPTransport::Core::makeRoom() {
    while (connectionByID_.size() + draining_.size() >= limits_.maxConnections) {
        if (draining_.empty()) return false;
        close(draining_.begin()->second);
    }
    return true;
}

// Timers.

void MCPHTTPTransport::Core::armTimer(const ConnectionPtr& connection, std::chrono::milliseconds delay) {
    const std::uint64_t generation = ++connection->timerGeneration;
    connection->timer.expires_after(delay);
    connection->timer.async_wait([this, connection, generation](std::error_code error) {
        if (error || connection->closed || generation != connection->timerGeneration) return;
        if (connection->phase == Phase::reading) {
            const double seconds = std::chrono::duration<double>(limits_.requestDeadline).count();
            log_.notice("MCP: connection idle past {}s without a complete request — cancelling",
                        formatFixed(seconds, 6));
        }
        close(connection);
    });
}

void MCPHTTPTransport::Core::cancelTimer(const ConnectionPtr& connection) {
    ++connection->timerGeneration;
    connection->timer.cancel();
}

// Receiving.

void MCPHTTPTransport::Core::receive(const ConnectionPtr& connection) {
    const std::size_t kept = connection->buffer.size();
    connection->buffer.resize(kept + readChunkBytes);
    auto space = asio::buffer(connection->buffer.data() + kept, readChunkBytes);
    connection->socket.async_read_some(space, [this, connection, kept](std::error_code error, std::size_t count) {
        connection->buffer.resize(kept + count);
        received(connection, error);
    });
}

void MCPHTTPTransport::Core::received(const ConnectionPtr& connection, std::error_code error) {
    if (connection->closed) return;
    const bool endOfStream = error == asio::error::eof;
    if (error && !endOfStream) {
        close(connection);
        return;
    }
    if (connection->buffer.size() > maxRequestBytes) {
        respond(connection, "413 Payload Too Large");
        return;
    }
    ParseResult result = parse(connection->buffer, requiredToken);
    if (result.kind != Kind::incomplete) {
        answer(connection, std::move(result));
    } else if (endOfStream) {
        close(connection);
    } else {
        receive(connection);
    }
}

// Answering.

void MCPHTTPTransport::Core::answer(const ConnectionPtr& connection, ParseResult request) {
    // Routing and tool work are not bound by the request deadline.
    cancelTimer(connection);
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
    connection->phase = Phase::routing;
    route_(std::move(*request), makeReply(connection->id));
}

MCPHTTPTransport::Reply MCPHTTPTransport::Core::makeReply(std::uint64_t connectionID) {
    std::weak_ptr<Core> weakCore = weak_from_this();
    return [weakCore, connectionID](std::optional<JSONRPCResponse> response) {
        auto core = weakCore.lock();
        if (!core) return;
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

void MCPHTTPTransport::Core::respond(const ConnectionPtr& connection, std::string_view status,
                                     std::map<std::string, std::string> headers, std::string_view body) {
    connection->phase = Phase::replying;
    std::string().swap(connection->buffer);
    connection->outgoing = replyBytes(status, std::move(headers), body);
    armTimer(connection, limits_.replyTime);
    // asio sends with MSG_NOSIGNAL on Linux, so a peer that has gone away cannot raise SIGPIPE.
    asio::async_write(connection->socket, asio::buffer(connection->outgoing),
                      [this, connection](std::error_code error, std::size_t) {
                          if (connection->closed) return;
                          if (error) {
                              close(connection);
                              return;
                          }
                          std::string().swap(connection->outgoing);
                          drain(connection);
                      });
}

// Half-closes and reads the peer out until it closes. Closing a socket that still holds
// unread bytes sends a reset, which can destroy the reply before the peer reads it.
void MCPHTTPTransport::Core::drain(const ConnectionPtr& connection) {
    connection->phase = Phase::draining;
    connectionByID_.erase(connection->id);
    connection->drainOrder = nextDrainOrder_++;
    draining_.emplace(connection->drainOrder, connection);
    armTimer(connection, limits_.linger);
    std::error_code ignored;
    connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
    discard(connection);
}

// Every read completes on the io thread, so the lingering connections can all share one buffer.
void MCPHTTPTransport::Core::discard(const ConnectionPtr& connection) {
    connection->socket.async_read_some(asio::buffer(scratch_),
                                       [this, connection](std::error_code error, std::size_t) {
                                           if (connection->closed) return;
                                           if (error) {
                                               close(connection);
                                               return;
                                           }
                                           discard(connection);
                                       });
}

void MCPHTTPTransport::Core::close(const ConnectionPtr& connection) {
    if (connection->closed) return;
    connection->closed = true;
    cancelTimer(connection);
    std::error_code ignored;
    connection->socket.close(ignored);
    connectionByID_.erase(connection->id);
    if (connection->phase == Phase::draining) draining_.erase(connection->drainOrder);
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
