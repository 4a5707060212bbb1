/*
 * Answers JSON-RPC requests over HTTP on a loopback port, one request per connection, from a
 * single epoll thread. The first request for the port opens the listener and starts that thread;
 * it gathers each connection's bytes until a whole request is in, sends one reply and ends its
 * sending side. The connection table belongs to that thread alone and callers get just the port
 * number, so nothing needs a lock.
 */
#include "BareEpollServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "MCPPingEndpoint.h"

namespace pelmox {
namespace {

struct Peer {
    std::string in;
    std::string out;
    std::size_t sent = 0;
    // Once set, later bytes are still read but dropped, and no second reply is built.
    bool answered = false;
};

// Folds the letters of `text` only, so `prefix` must already be in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The reply once the whole request is in; empty while more is to come.
std::string replyTo(std::string_view request) {
    const auto headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return {};
    std::size_t length = 0;
    bool authorized = false;
    // Skips the request line. The blank line was found above, so this search cannot fail.
    std::size_t lineStart = request.find("\r\n") + 2;
    while (lineStart < headEnd) {
        const auto lineEnd = request.find("\r\n", lineStart);
        const std::string_view line = request.substr(lineStart, lineEnd - lineStart);
        if (startsWithNoCase(line, "content-length:")) {
            auto value = line.substr(15);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            // from_chars accepts no leading spaces, hence the trimming; without digits the length
            // stays 0.
            std::from_chars(value.data(), value.data() + value.size(), length);
        } else if (startsWithNoCase(line, "authorization:")) {
            authorized = line.substr(14).find(std::string("Bearer ") + kBenchToken) != std::string_view::npos;
        }
        lineStart = lineEnd + 2;
    }
    // With the blank line at offset 100 and a length of 40, 144 bytes must be in. This comes
    // before the authorization check, so a refused request is also read whole first.
    if (request.size() < headEnd + 4 + length) return {};
    if (!authorized) return "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // With exceptions off, malformed JSON gives a discarded value, which is no object, so the
    // reply's id becomes null.
    const auto message = nlohmann::json::parse(request.substr(headEnd + 4, length), nullptr, false);
    nlohmann::json answer = {{"jsonrpc", "2.0"}, {"result", nlohmann::json::object()}};
    answer["id"] = message.is_object() && message.contains("id") ? message["id"] : nlohmann::json();
    const std::string body = answer.dump();
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: application/json\r\n\r\n" + body;
}

void serve(int listener) {
    ::pthread_setname_np(::pthread_self(), kBareEpollThreadName);
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
    std::unordered_map<int, Peer> peers;
    epoll_event ready[64];
    char chunk[65536];
    while (true) {
        const int count = ::epoll_wait(poller, ready, 64, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                // The listener is non-blocking, so this takes every waiting connection and stops
                // when accept4 fails.
                while (true) {
                    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (peer < 0) break;
                    epoll_event peerEvent{};
                    peerEvent.events = EPOLLIN;
                    peerEvent.data.fd = peer;
                    ::epoll_ctl(poller, EPOLL_CTL_ADD, peer, &peerEvent);
                    peers.emplace(peer, Peer{});
                }
                continue;
            }
            Peer& peer = peers[fd];
            bool finished = false;
            while (true) {
                const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got > 0) {
                    if (!peer.answered) peer.in.append(chunk, static_cast<std::size_t>(got));
                    continue;
                }
                // Zero means the client has ended its side; EAGAIN only means nothing more for
                // now, so the connection stays.
                finished = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            if (!peer.answered) {
                peer.out = replyTo(peer.in);
                if (!peer.out.empty()) {
                    peer.answered = true;
                    // A reply this small fits the socket's buffer at once.
                    [[maybe_unused]] auto written = ::send(fd, peer.out.data(), peer.out.size(), MSG_NOSIGNAL);
                    ::shutdown(fd, SHUT_WR);
                }
            }
            // Comes after the reply, so a client that sends its request and ends its side at once
            // is still answered. Closing also takes the descriptor out of epoll, and erasing the
            // entry lets a reused number start afresh.
            if (finished) {
                ::close(fd);
                peers.erase(fd);
            }
        }
    }
}

}  // namespace

// The static's initializer runs once, even with concurrent first callers; later calls return the
// same port.
std::uint16_t bareEpollPingPort() {
    static std::uint16_t port = [] {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port was left at 0, so the kernel picks a free one and getsockname writes it back
        // into `address`.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, SOMAXCONN) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::abort();
        }
        // Already listening here, so clients can connect before the thread first runs. It is
        // detached because its loop never returns.
        std::thread(serve, listener).detach();
        return ntohs(address.sin_port);
    }();
    return port;
}

}  // namespace pelmox
