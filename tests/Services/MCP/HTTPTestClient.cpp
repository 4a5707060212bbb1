/*
 * Talks to a server on the loopback interface in raw bytes and takes its reply apart. A request
 * built by httpRequest goes out through a TestConnection, readToEnd gathers bytes until the peer
 * closes, and parseReply splits them into status, headers and body. HeldPort instead occupies a
 * port by listening on it. Both classes own their descriptor and close it on destruction.
 */
#include "Services/MCP/HTTPTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace pelmox::test {
namespace {

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Thirty seconds for each single recv or send call, not for a whole exchange; a recv that runs
    // out makes readToEnd report closedByPeer as false.
    timeval guard{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    return fd;
}

std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

TestConnection::TestConnection(std::uint16_t port) : fd_(connectTo(port)) {
    if (fd_ < 0) throw std::runtime_error("connect to 127.0.0.1 failed");
}

TestConnection::~TestConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool TestConnection::canConnect(std::uint16_t port) {
    const int fd = connectTo(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool TestConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, so the loop goes on with the remainder; an
        // interrupted call is repeated.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void TestConnection::shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

void TestConnection::abort() {
    linger immediate{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    ::close(fd_);
    // Keeps the destructor from closing the same number again, which by then may belong to another
    // descriptor.
    fd_ = -1;
}

TestConnection::Received TestConnection::readToEnd() {
    Received received;
    char chunk[65536];
    while (true) {
        const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
        if (count > 0) {
            received.bytes.append(chunk, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        received.closedByPeer = count == 0 || errno == ECONNRESET;
        return received;
    }
}

std::optional<HTTPReply> parseReply(std::string_view bytes) {
    const auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return std::nullopt;
    HTTPReply reply;
    std::string_view head = bytes.substr(0, headEnd);
    auto lineEnd = head.find("\r\n");
    reply.statusLine = std::string(head.substr(0, lineEnd));
    // Nine characters of prefix and three of status make 12: in "HTTP/1.1 200 OK" the digits stand
    // at 9 to 11.
    if (reply.statusLine.size() < 12 || reply.statusLine.compare(0, 9, "HTTP/1.1 ") != 0) return std::nullopt;
    reply.status = std::stoi(reply.statusLine.substr(9, 3));
    // The head was cut before the blank line, so its last line has no CR LF: npos takes the rest
    // as that line and ends the loop.
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        const auto colon = line.find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        reply.headers[lowercased(std::string(line.substr(0, colon)))] = std::string(line.substr(colon + 2));
    }
    reply.body = std::string(bytes.substr(headEnd + 4));
    return reply;
}

std::string httpRequest(std::string_view requestLine, const std::vector<std::string>& headers,
                        std::string_view body, bool contentLength) {
    std::string out(requestLine);
    out += "\r\n";
    for (const std::string& header : headers) {
        // A Content-Length header in whatever letter case switches the computed one off, so a test
        // can state a false length.
        if (lowercased(header).rfind("content-length:", 0) == 0) contentLength = false;
        out += header + "\r\n";
    }
    if (contentLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

HeldPort::HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the system choose a free port, which getsockname writes
    // back into address.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot hold a loopback port");
    }
    port_ = ntohs(address.sin_port);
}

HeldPort::~HeldPort() { ::close(fd_); }

TestConnection::Received roundTrip(std::uint16_t port, std::string_view request) {
    TestConnection connection(port);
    // The result is ignored because a server may answer and close before taking the whole request,
    // with its reply still readable.
    connection.send(request);
    return connection.readToEnd();
}

}  // namespace pelmox::test
