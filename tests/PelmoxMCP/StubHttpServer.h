#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pelmox::test {

// One request as the stub received it.
struct ReceivedRequest {
    std::string requestLine;  // "POST /mcp HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

// What the stub does once it has read a request.
struct StubReply {
    enum class Kind {
        send,        // write `bytes`, then close
        closeAtOnce, // close without a reply
        stayQuiet,   // keep the connection open and say nothing until the client leaves
        trickle,     // write `bytes` one byte per tick (20 ms) and never finish
    };
    Kind kind = Kind::send;
    std::string bytes;

    // A complete reply with Content-Length and "Connection: close".
    static StubReply http(int status, std::string_view body, std::string_view extraHeaders = "");
    static StubReply raw(std::string bytes) { return {Kind::send, std::move(bytes)}; }
};

// A real HTTP listener on 127.0.0.1 at an ephemeral port, served by one thread, one connection
// at a time, owned by this process (so by this user). Stops on destruction.
class StubHttpServer {
public:
    using Handler = std::function<StubReply(const ReceivedRequest&)>;

    explicit StubHttpServer(Handler handler);
    ~StubHttpServer();
    StubHttpServer(const StubHttpServer&) = delete;
    StubHttpServer& operator=(const StubHttpServer&) = delete;

    // Binds `port` instead of an ephemeral one; no value when it is taken.
    static std::unique_ptr<StubHttpServer> onPort(std::uint16_t port, Handler handler);

    std::uint16_t port() const { return port_; }
    std::vector<ReceivedRequest> requests() const;
    int connections() const { return connections_.load(); }

private:
    StubHttpServer(Handler handler, std::uint16_t port);
    void serve();
    void handle(int connection);
    bool waitReadable(int fd, int timeoutMs);  // false when asked to stop

    Handler handler_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace pelmox::test
