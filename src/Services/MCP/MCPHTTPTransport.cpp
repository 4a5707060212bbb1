/*
 * Passes the public calls on to a core that runs on one io thread. Calls that change something are
 * posted there and return at once, while the getters read the core directly. Set the callbacks and
 * the token before start(), so that they are in place for its outcome.
 */
#include "Services/MCP/MCPHTTPTransport.h"

#include <pthread.h>

#include "Services/MCP/MCPHTTPTransportCore.h"

namespace pelmox {

MCPHTTPTransport::MCPHTTPTransport(Route route, Limits limits)
    : core_(std::make_shared<Core>(std::move(route), limits)) {
    // A raw pointer is enough here and in the posted tasks, because the destructor joins the
    // thread before core_ is released. substr(4) drops "com." and leaves "pelmox.mcp.http",
    // exactly 15 characters.
    thread_ = std::thread([core = core_.get()] {
        // Thread names are limited to 15 characters.
        pthread_setname_np(pthread_self(), std::string(queueLabel.substr(4)).c_str());
        core->io.run();
    });
}

MCPHTTPTransport::~MCPHTTPTransport() {
    asio::post(core_->io, [core = core_.get()] {
        core->teardown();
        // Lets run() return once no work is left; without it the join below would not end.
        core->keepRunning.reset();
    });
    thread_.join();
}

void MCPHTTPTransport::setRequiredToken(std::optional<std::string> token) {
    asio::post(core_->io, [core = core_.get(), token = std::move(token)]() mutable {
        core->requiredToken = std::move(token);
    });
}

void MCPHTTPTransport::setOnListening(std::function<void(std::uint16_t)> callback) {
    asio::post(core_->io, [core = core_.get(), callback = std::move(callback)]() mutable {
        core->onListening = std::move(callback);
    });
}

void MCPHTTPTransport::setOnStartError(std::function<void(std::error_code)> callback) {
    asio::post(core_->io, [core = core_.get(), callback = std::move(callback)]() mutable {
        core->onStartError = std::move(callback);
    });
}

void MCPHTTPTransport::start(std::uint16_t port) {
    asio::post(core_->io, [core = core_.get(), port] { core->start(port); });
}

void MCPHTTPTransport::stop(std::function<void()> done) {
    asio::post(core_->io, [core = core_.get(), done = std::move(done)] {
        core->teardown();
        // Calling an empty std::function throws, and here that would escape from run().
        if (done) done();
    });
}

bool MCPHTTPTransport::isListening() const { return core_->listening.load(); }

std::optional<std::uint16_t> MCPHTTPTransport::boundPort() const {
    const std::uint16_t port = core_->boundPort.load();
    // Zero stands for no bound port, since a bound listener has a real one.
    if (port == 0) return std::nullopt;
    return port;
}

std::optional<std::error_code> MCPHTTPTransport::lastStartError() const { return core_->lastStartError(); }

bool MCPHTTPTransport::isAddressInUse(std::error_code error) {
    // asio reports socket errors in its own category, which does not map onto std::errc.
    return error == asio::error::address_in_use || error == std::errc::address_in_use;
}

}  // namespace pelmox
