#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "Services/MCP/JSONRPCRequest.h"
#include "Services/MCP/JSONRPCResponse.h"

namespace pelmox {

// The transport's bounds; tests shorten the times.
struct MCPHTTPTransportLimits {
    // Open connections, answered ones that linger included. When all are taken a newcomer
    // closes the oldest answered one, else the oldest that has not sent a whole head (nothing,
    // or part of one); it is refused only when every slot holds a request that showed the
    // token. More than one local program can cheaply keep busy, within a process's usual 1,024
    // descriptors.
    std::size_t maxConnections = 512;
    // From acceptance until the first byte, and until the whole head: a peer that opens
    // connections and stays silent holds each only this long.
    std::chrono::milliseconds firstByteDeadline{2'000};
    std::chrono::milliseconds headDeadline{5'000};
    // From acceptance until the request is complete; routing time does not count.
    std::chrono::milliseconds requestDeadline{15'000};
    // For writing the reply.
    std::chrono::milliseconds replyTime{5'000};
    // After the reply, for the peer to close first, so that a client that is still sending does
    // not get a reset instead of its reply. A well-behaved client closes within milliseconds.
    std::chrono::milliseconds linger{1'000};
    // A run of refused or cut connections is logged as its first line and then one count per
    // window.
    std::chrono::milliseconds logWindow{10'000};
};

// The loopback HTTP endpoint of the MCP server: a TCP listener on 127.0.0.1 that reads one
// HTTP/1.1 POST per connection, vets it (framing, Origin and Host, bearer token, method, path,
// content type), decodes the JSON-RPC message, hands it to the route callback and writes one
// reply with "Connection: close".
//
// Threads: the transport owns one io thread, the queue "com.pelmox.mcp.http", which runs the
// listener, every connection, every timer and every callback given here. No public call waits
// for that thread (start, stop and the setters post to it), except the destructor, which tears
// down and joins it; the io thread never waits for anyone. Destroy the transport on the thread
// that owns it, never from one of its callbacks.
class MCPHTTPTransport {
public:
    // Hands back the router's answer; call it once, from any thread. No response means the
    // message was a notification and the client gets "202 Accepted". Later calls, and calls
    // after the connection was closed or the transport destroyed, are ignored.
    using Reply = std::function<void(std::optional<JSONRPCResponse>)>;
    // Called on the io thread for every decoded message. It must not block: it starts the work
    // (normally on the main queue) and calls `reply` when done.
    using Route = std::function<void(JSONRPCRequest request, Reply reply)>;

    using Limits = MCPHTTPTransportLimits;

    static constexpr std::size_t maxRequestBytes = 1'048'576;
    // A head that has not ended within this many bytes is refused with 431, so that the many
    // connections that have not shown a token hold little memory.
    static constexpr std::size_t maxHeadBytes = 65'536;
    static constexpr std::size_t readChunkBytes = 65'536;
    static constexpr std::string_view queueLabel = "com.pelmox.mcp.http";

    struct ParseResult {
        enum class Kind { incomplete, badRequest, forbidden, unauthorized, request };
        Kind kind = Kind::incomplete;
        std::string method;  // upper-cased
        std::string path;    // as sent
        std::string body;
        std::optional<std::string> contentType;
    };

    explicit MCPHTTPTransport(Route route, Limits limits = {});
    ~MCPHTTPTransport();
    MCPHTTPTransport(const MCPHTTPTransport&) = delete;
    MCPHTTPTransport& operator=(const MCPHTTPTransport&) = delete;

    // The token every request must present. Without one (or with an empty one) every request is
    // refused with 401. Never logged.
    void setRequiredToken(std::optional<std::string> token);
    // Told on the io thread with the port actually bound.
    void setOnListening(std::function<void(std::uint16_t)> callback);
    // Told on the io thread when the listener cannot be created or bound.
    void setOnStartError(std::function<void(std::error_code)> callback);

    // Binds 127.0.0.1:`port` (0: a port the system chooses), falling back once to a system-chosen
    // port when `port` is in use. Does nothing while a listener exists. Returns at once; the
    // outcome arrives through the two callbacks above.
    void start(std::uint16_t port);
    // Closes the listener and every connection without a reply; `done` then runs on the io thread.
    void stop(std::function<void()> done = {});

    // Readable from any thread; they trail the io thread by the time a posted call takes.
    bool isListening() const;
    std::optional<std::uint16_t> boundPort() const;
    std::optional<std::error_code> lastStartError() const;

    // Recognises one request at the start of `buffer` and vets it. Pure.
    static ParseResult parse(std::string_view buffer, const std::optional<std::string>& requiredToken);
    // No host, an empty one, or 127.0.0.1, localhost or ::1 with or without a port.
    static bool isLoopbackHost(std::optional<std::string_view> host);
    // A host whose port, when it has one, is a number up to 65535, and whose IPv6 literal is
    // closed. Says nothing about the name.
    static bool isWellFormedHost(std::string_view host);
    // "http://" and localhost, 127.0.0.1 or [::1], with an optional port: a page served from
    // this machine (a browser-based local client). Every other Origin is refused.
    static bool isLoopbackOrigin(std::string_view origin);
    // The token of "Bearer <token>" (scheme word in any letter case), else none.
    static std::optional<std::string> bearerToken(std::optional<std::string_view> authorization);
    // Compares every byte up to the longer length, so the time taken does not reveal where the
    // texts differ.
    static bool constantTimeEquals(std::string_view a, std::string_view b);
    // None, empty, or "application/json" with any parameters.
    static bool isAcceptableContentType(std::optional<std::string_view> contentType);
    // The path without its query.
    static std::string effectivePath(std::string_view path);
    static bool isAddressInUse(std::error_code error);
    // "HTTP/1.1 <status>", the headers plus "Content-Length" and "Connection: close", the body.
    static std::string replyBytes(std::string_view status, std::map<std::string, std::string> headers,
                                  std::string_view body);

private:
    class Core;

    std::shared_ptr<Core> core_;
    std::thread thread_;
};

}  // namespace pelmox
