#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::test {

// A blocking TCP client on 127.0.0.1 for driving the MCP endpoint byte by byte. Every read
// gives up after a generous guard time, so a broken server fails a test instead of hanging it.
class TestConnection {
public:
    explicit TestConnection(std::uint16_t port);  // throws std::runtime_error when refused
    ~TestConnection();
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    static bool canConnect(std::uint16_t port);

    // Sends everything; false when the peer has gone (never raises SIGPIPE).
    bool send(std::string_view bytes);
    void shutdownWrite();
    // Closes with a reset instead of an orderly end.
    void abort();

    struct Received {
        std::string bytes;
        bool closedByPeer = false;  // false: the guard time ran out first
    };
    // Reads until the server closes the connection.
    Received readToEnd();

private:
    int fd_ = -1;
};

struct HTTPReply {
    int status = 0;
    std::string statusLine;                      // e.g. "HTTP/1.1 200 OK"
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

// Splits a reply; no value when the bytes are not one whole reply.
std::optional<HTTPReply> parseReply(std::string_view bytes);

// A request with CR LF line ends; "Content-Length" is added unless a header names it or
// `contentLength` is false.
std::string httpRequest(std::string_view requestLine, const std::vector<std::string>& headers,
                        std::string_view body, bool contentLength = true);

// A port on 127.0.0.1 that a listener of the test itself holds, for as long as it lives.
class HeldPort {
public:
    HeldPort();  // throws std::runtime_error when no port can be held
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Connects, sends `request` and reads the reply to the end.
TestConnection::Received roundTrip(std::uint16_t port, std::string_view request);

}  // namespace pelmox::test
