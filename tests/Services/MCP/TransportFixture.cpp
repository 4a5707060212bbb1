/*
 * Connects tests to a running HTTP transport on the loopback address. Routes either answer at once
 * or queue the request with its reply callback until the test takes it. Starting and stopping are
 * asynchronous, so both wait on a promise that the transport's callback fulfils, and the port
 * learned at start goes into the requests built later.
 */
#include "Services/MCP/TransportFixture.h"

#include <cmath>

namespace pelmox::test {

void echoRoute(JSONRPCRequest request, MCPHTTPTransport::Reply reply) {
    if (!request.id) return reply(std::nullopt);
    if (request.method == "ping") return reply(JSONRPCResponse::success(request.id, JSONValue::object({})));
    // JSON cannot express NaN, so this gives the transport a result it cannot encode.
    if (request.method == "nan") return reply(JSONRPCResponse::success(request.id, JSONValue(NAN)));
    reply(JSONRPCResponse::success(request.id, JSONValue::object({{"echo", request.method}})));
}

MCPHTTPTransport::Route HeldRoutes::route() {
    return [this](JSONRPCRequest request, MCPHTTPTransport::Reply reply) {
        // Routing and next() may run on different threads, so the queue is touched under the
        // mutex. The lambda points to this object, which must outlive its use by the transport.
        std::lock_guard lock(mutex_);
        held_.emplace_back(std::move(request), std::move(reply));
        arrived_.notify_all();
    };
}

std::pair<JSONRPCRequest, MCPHTTPTransport::Reply> HeldRoutes::next() {
    std::unique_lock lock(mutex_);
    // The predicate covers a message that came before the wait, and wake-ups without one.
    if (!arrived_.wait_for(lock, hangGuard, [&] { return !held_.empty(); })) {
        ADD_FAILURE() << "no message was routed";
        return {};
    }
    auto front = std::move(held_.front());
    held_.pop_front();
    return front;
}

void TransportTest::startTransport(MCPHTTPTransport::Route route, MCPHTTPTransport::Limits limits,
                                   std::optional<std::string> token) {
    transport_ = std::make_unique<MCPHTTPTransport>(std::move(route), limits);
    // Shared with the callback, so the promise survives if this function gives up waiting first.
    auto listening = std::make_shared<std::promise<std::uint16_t>>();
    transport_->setRequiredToken(std::move(token));
    transport_->setOnListening([listening](std::uint16_t port) { listening->set_value(port); });
    // The listening callback must be in place before the start, or the port could be missed.
    transport_->start(0);
    auto future = listening->get_future();
    ASSERT_EQ(future.wait_for(hangGuard), std::future_status::ready);
    port_ = future.get();
}

void TransportTest::stopTransport() {
    auto stopped = std::make_shared<std::promise<void>>();
    transport_->stop([stopped] { stopped->set_value(); });
    ASSERT_EQ(stopped->get_future().wait_for(hangGuard), std::future_status::ready);
}

std::string TransportTest::postBody(std::string_view body, std::vector<std::string> extraHeaders) const {
    std::vector<std::string> headers = {
        "Host: 127.0.0.1:" + std::to_string(port_),
        "Content-Type: application/json",
        "Accept: application/json, text/event-stream",
        std::string("Authorization: Bearer ") + testToken,
    };
    headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
    return httpRequest("POST /mcp HTTP/1.1", headers, body);
}

std::optional<HTTPReply> TransportTest::post(std::string_view body) {
    return parseReply(roundTrip(port_, postBody(body)).bytes);
}

}  // namespace pelmox::test
