/*
 * A small HTTP server for tests: one thread accepts a connection, reads a full request, records
 * it, asks the handler for a reply and plays that reply out before accepting the next. The waits
 * for a client go through `waitReadable`, which also watches a wake pipe, so the destructor can
 * stop the thread by closing the pipe's write end. The list of requests is shared with the test's
 * thread under a mutex, and the connection count is atomic.
 */
#include "PelmoxMCP/StubHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace pelmox::test {
namespace {

// Pause before each byte of a trickled reply; 50 bytes take about a second.
constexpr int kTrickleTickMs = 20;

// Gives a listening socket, or -1 after any failure with nothing left open.
int listenOn(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int reuse = 1;  // a fixed port may still have connections of an earlier run in TIME_WAIT
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which `boundPort` reads back.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Repeats after partial sends and gives up silently once the client is gone. MSG_NOSIGNAL matters
// because a SIGPIPE would otherwise end the whole test process.
void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Parses the head once the blank line has arrived; false while incomplete.
bool parseHead(const std::string& data, ReceivedRequest& request, std::size_t& bodyStart, std::size_t& length) {
    const auto end = data.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t pos = data.find("\r\n");
    request.requestLine = data.substr(0, pos);
    length = 0;
    // `pos` stands on the CRLF before the next header line. After the last header it equals `end`,
    // and for a head without headers it does so from the start.
    while (pos < end) {
        const std::size_t start = pos + 2;
        pos = data.find("\r\n", start);
        const std::string line = data.substr(start, pos - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
        if (strcasecmp(line.substr(0, colon).c_str(), "Content-Length") == 0) length = std::stoul(value);
    }
    bodyStart = end + 4;
    return true;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Lengths are compared first because `strncasecmp` alone would accept a longer key that
        // merely begins with the name.
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    }
    return std::nullopt;
}

StubReply StubReply::http(int status, std::string_view body, std::string_view extraHeaders) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " Stub\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Inserted as given, so each extra header must bring its own CRLF.
    bytes += extraHeaders;
    bytes += "Connection: close\r\n\r\n";
    bytes += body;
    return {Kind::send, bytes};
}

StubHttpServer::StubHttpServer(Handler handler) : StubHttpServer(std::move(handler), 0) {}

StubHttpServer::StubHttpServer(Handler handler, std::uint16_t port) : handler_(std::move(handler)) {
    listenFd_ = listenOn(port);
    // No thread or pipe exists in this case and `port_` stays 0; `onPort` turns it into null.
    if (listenFd_ < 0) return;
    port_ = boundPort(listenFd_);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Started last, since the thread uses the descriptors set above.
    thread_ = std::thread([this] { serve(); });
}

std::unique_ptr<StubHttpServer> StubHttpServer::onPort(std::uint16_t port, Handler handler) {
    std::unique_ptr<StubHttpServer> server(new StubHttpServer(std::move(handler), port));
    if (server->listenFd_ < 0) return nullptr;
    return server;
}

StubHttpServer::~StubHttpServer() {
    // Closing the write end raises a hang-up on the read end, which wakes the thread's poll. The
    // thread must be joined before the descriptors it polls are closed.
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
    if (thread_.joinable()) thread_.join();
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (listenFd_ >= 0) ::close(listenFd_);
}

std::vector<ReceivedRequest> StubHttpServer::requests() const {
    // The copy is made under the lock because the server thread may be appending.
    const std::lock_guard lock(mutex_);
    return requests_;
}

bool StubHttpServer::waitReadable(int fd, int timeoutMs) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(entries, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // A timeout also gives true, since only a stop request or a poll error gives false. The
        // trickle relies on this to use the wait as its clock.
        return ready >= 0 && entries[1].revents == 0;
    }
}

void StubHttpServer::serve() {
    for (;;) {
        if (!waitReadable(listenFd_, -1)) return;
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Counted before anything is read, so a client that leaves early adds a connection but no
        // request.
        ++connections_;
        handle(connection);
        ::close(connection);
    }
}

void StubHttpServer::handle(int connection) {
    std::string data;
    ReceivedRequest request;
    std::size_t bodyStart = 0;
    std::size_t length = 0;
    char buffer[4096];
    bool headDone = false;
    // Until the head is parsed the body's bounds are unknown. Then a head of 60 bytes with length
    // 3 needs 63 bytes in all.
    while (!headDone || data.size() < bodyStart + length) {
        if (!waitReadable(connection, -1)) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;  // the client left before finishing its request
        data.append(buffer, static_cast<std::size_t>(n));
        if (!headDone) headDone = parseHead(data, request, bodyStart, length);
    }
    request.body = data.substr(bodyStart, length);
    {
        // Recorded before the reply, so a client holding its answer finds its request in the list.
        // The lock ends before the handler runs, so the handler may call `requests()` itself.
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const StubReply reply = handler_(request);
    switch (reply.kind) {
        case StubReply::Kind::send:
            sendAll(connection, reply.bytes);
            return;
        case StubReply::Kind::closeAtOnce:
            return;
        case StubReply::Kind::trickle:
            for (const char byte : reply.bytes) {
                // The tick paces the peer; it stops early when the client hangs up or we stop.
                if (!waitReadable(connection, kTrickleTickMs)) return;
                // Zero means the client closed its side; having nothing to read gives -1 and the
                // trickle goes on.
                if (::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT) == 0) return;
                sendAll(connection, std::string_view(&byte, 1));
            }
            // With all bytes out, the connection stays open, so the client never sees an end.
            [[fallthrough]];
        case StubReply::Kind::stayQuiet:
            while (waitReadable(connection, -1)) {
                // Further input is thrown away; only the client's leaving, a receive error or a
                // stop ends the wait.
                if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
            }
            return;
    }
}

}  // namespace pelmox::test
