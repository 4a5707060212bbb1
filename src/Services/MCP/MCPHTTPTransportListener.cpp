// The io-thread side of the transport's listener: binding, the fallback port, and taking
// connections from the accept queue.

#include <sys/socket.h>

#include <cerrno>

#include "Services/MCP/MCPHTTPTransportCore.h"

namespace pelmox {
namespace {

using asio::ip::tcp;

// Pause before accepting again after a failed accept (out of descriptors, say), so the failure
// does not turn into a busy loop.
constexpr auto acceptRetryDelay = std::chrono::milliseconds(100);

// Connections taken from the accept queue in one turn of the io thread.
constexpr int acceptBatch = 64;

}  // namespace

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
    if (!error) listener_->non_blocking(true, error);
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
    if (!poller_.add(listener_->native_handle(), listenerKey())) {
        listenerFailed(std::error_code(errno, asio::error::get_system_category()));
        return;
    }
    const std::uint16_t port = local.port();
    boundPort.store(port);
    listening.store(true);
    log_.notice("MCP listener ready on 127.0.0.1:{}{}", port, listenerIsFallback_ ? " (fallback port)" : "");
    acceptWaiting();
    if (onListening) onListening(port);
}

void MCPHTTPTransport::Core::teardown() {
    if (listener_) {
        poller_.remove(listenerKey());
        std::error_code ignored;
        listener_->close(ignored);
        listener_.reset();
    }
    acceptPause_.cancel();
    deadlineTimerAt_.reset();
    deadlineTimer_.cancel();
    // Reports what they held back now, and lets the io thread end when the transport goes.
    for (auto* line : {&refusedLine_, &evictedLine_, &idleLine_}) {
        reportHeldBack(*line);
        line->timer.cancel();
    }
    listening.store(false);
    boundPort.store(0);
    for (auto* table : {&connectionByID_, &draining_}) {
        auto connections = std::move(*table);
        table->clear();
        for (auto& [id, connection] : connections) close(connection);
    }
    poller_.stopWhenIdle();
}

// Takes the connections waiting, a bounded batch a turn so that other work on the io thread gets
// its turn, and a queue that a flood keeps full drains fast so the token holder's connection
// behind it is reached soon. Each comes non-blocking with its peer's address from the accept
// itself. The listener is edge-triggered: it is waited on only once the queue is empty, and a
// full batch or a failure comes back here without a wake.
void MCPHTTPTransport::Core::acceptWaiting() {
    const std::uint64_t generation = listenerGeneration_;
    const auto stillListening = [this, generation] { return listener_ && generation == listenerGeneration_; };
    for (int taken = 0; taken < acceptBatch; ++taken) {
        if (!stillListening()) return;
        tcp::endpoint peer;
        socklen_t size = static_cast<socklen_t>(peer.capacity());
        const int fd = ::accept4(listener_->native_handle(), peer.data(), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            peer.resize(size);
            handle(fd, peer);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            poller_.awaitReadable(listenerKey(), [this, stillListening] {
                if (stillListening()) acceptWaiting();
            });
            return;
        }
        // Out of descriptors, say: a pause, so the failure does not turn into a busy loop.
        acceptPause_.expires_after(acceptRetryDelay);
        acceptPause_.async_wait([this, stillListening](std::error_code waitError) {
            if (!waitError && stillListening()) acceptWaiting();
        });
        return;
    }
    asio::post(io, [this, stillListening] {
        if (stillListening()) acceptWaiting();
    });
}

}  // namespace pelmox
