#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

#include "Services/MCP/HTTPTestClient.h"
#include "Services/MCP/MCPHTTPTransport.h"

namespace pelmox::test {

inline constexpr const char* testToken = "tok-Secret-42";
// Guards waits on other threads so that a broken transport fails a test instead of hanging it.
inline constexpr auto hangGuard = std::chrono::seconds(30);

// Answers like a router: nothing for a notification, an empty result for "ping", a NaN for
// "nan" and {"echo": method} for anything else.
void echoRoute(JSONRPCRequest request, MCPHTTPTransport::Reply reply);

// Keeps every routed message with its reply callback until the test answers it.
class HeldRoutes {
public:
    MCPHTTPTransport::Route route();
    // The next routed message; fails the test when none arrives within the guard time.
    std::pair<JSONRPCRequest, MCPHTTPTransport::Reply> next();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::pair<JSONRPCRequest, MCPHTTPTransport::Reply>> held_;
};

class TransportTest : public ::testing::Test {
protected:
    // Starts a transport on a system-chosen port and waits until it listens.
    void startTransport(MCPHTTPTransport::Route route = echoRoute, MCPHTTPTransport::Limits limits = {},
                        std::optional<std::string> token = std::string(testToken));
    // Stops the transport and waits until the io thread has done so.
    void stopTransport();

    std::string postBody(std::string_view body, std::vector<std::string> extraHeaders = {}) const;
    std::optional<HTTPReply> post(std::string_view body);

    std::unique_ptr<MCPHTTPTransport> transport_;
    std::uint16_t port_ = 0;
};

}  // namespace pelmox::test
