#include "PelmoxMCP/LoopbackHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "PelmoxMCP/HttpResponseParser.h"
#include "PelmoxMCP/Utf8Text.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the descriptor so that each early return in post closes it. Copying is deleted because two
// owners would close the same number twice.
class SocketFd {
public:
    SocketFd() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~SocketFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounding up keeps the last fraction of a millisecond: with 0.3 ms left, poll gets 1,
        // where truncation would give 0 and end the wait before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        // Readiness includes error and hang-up conditions, so the caller's next socket call has to
        // find out which it was.
        if (ready > 0) return true;
        // After a signal the loop goes round and computes the remaining time afresh, so repeated
        // signals do not extend the wait.
        if (ready < 0 && errno != EINTR) return false;
    }
}

enum class Connect { connected, refused, failed };

// Keeps a refused connection apart from other failures, because post reports it as no listener
// rather than as unreachable.
Connect connectLoopback(int fd, std::uint16_t port, Clock::time_point deadline) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Connect::connected;
    if (errno == ECONNREFUSED) return Connect::refused;
    // An interrupted connect carries on in the background just like one in progress, so both are
    // waited for instead of being called again.
    if (errno != EINPROGRESS && errno != EINTR) return Connect::failed;
    if (!waitUntil(fd, POLLOUT, deadline)) return Connect::failed;
    // A socket becomes writable when the connection attempt fails as well as when it succeeds;
    // SO_ERROR tells the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Connect::failed;
    if (error == ECONNREFUSED) return Connect::refused;
    return error == 0 ? Connect::connected : Connect::failed;
}

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntil(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

// Reads until the parser has a whole reply or gives up.
bool receiveReply(int fd, HttpResponseParser& parser, Clock::time_point deadline) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        HttpResponseParser::State state = HttpResponseParser::State::needMore;
        if (n > 0) {
            state = parser.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (n == 0) {
            // The peer has closed its side, so the parser decides whether what it already holds
            // makes a whole reply.
            state = parser.finish();
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        } else if (!waitUntil(fd, POLLIN, deadline)) {
            return false;
        }
        // After a successful wait the state is still needMore, so neither test applies and the
        // loop reads again.
        if (state == HttpResponseParser::State::complete) return true;
        if (state == HttpResponseParser::State::malformed) return false;
    }
}

}  // namespace

LoopbackHttpClient::LoopbackHttpClient(std::optional<EndpointURL> endpoint, std::optional<std::string> authToken,
                                       std::chrono::milliseconds timeout, ListenerOwnerCheck ownerCheck)
    : endpoint_(std::move(endpoint)),
      authToken_(std::move(authToken)),
      timeout_(timeout),
      ownerCheck_(std::move(ownerCheck)) {}

// Dereferences the endpoint without a check, so post must have ruled out an empty one first.
// Content-Length counts the bytes of the body, not its characters.
std::string LoopbackHttpClient::requestBytes(std::string_view body) const {
    std::string request = "POST " + endpoint_->target + " HTTP/1.1\r\n";
    request += "Host: 127.0.0.1:" + std::to_string(endpoint_->port) + "\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Accept: application/json, text/event-stream\r\n";
    if (authToken_) request += "Authorization: Bearer " + *authToken_ + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;
    return request;
}

ForwardOutcome LoopbackHttpClient::post(std::string_view body) const {
    // Without Pelmox's word for its address, a guessed port could be anybody's server.
    if (!endpoint_) return ForwardOutcome::noListener();
    const auto deadline = Clock::now() + timeout_;
    const SocketFd socket;
    if (socket.get() < 0) return ForwardOutcome::unreachable();
    switch (connectLoopback(socket.get(), endpoint_->port, deadline)) {
        case Connect::connected: break;
        case Connect::refused: return ForwardOutcome::noListener();
        case Connect::failed: return ForwardOutcome::unreachable();
    }
    // Before the first byte goes out: the token must never reach another user's listener.
    if (!ownerCheck_(endpoint_->port)) return ForwardOutcome::noListener();
    if (!sendAll(socket.get(), requestBytes(body), deadline)) return ForwardOutcome::unreachable();
    HttpResponseParser parser;
    if (!receiveReply(socket.get(), parser, deadline)) return ForwardOutcome::unreachable();
    // The reply body may hold ill-formed UTF-8, so it is repaired before it leaves the client.
    auto outcome = ForwardOutcome::response(parser.status(), repairedUTF8(parser.body()));
    outcome.sentWithoutToken = !authToken_;
    return outcome;
}

}  // namespace pelmox
