#pragma once

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace pelmox {

// Readiness of many sockets through one epoll set of our own, which asio's reactor watches as a
// single descriptor. A socket joins the set once, edge-triggered, and leaves it when it is
// closed: watching a connection costs one system call, and waiting on it or forgetting it none.
// An asio socket costs three more: a switch to non-blocking mode at its first wait, a re-arm at
// every wait and a removal at close. Edge triggering asks that a wait only follow a read or
// write that found nothing to do, which is how the transport reads and writes anyway.
// Used on the io thread only.
class ConnectionPoller {
public:
    using Handler = std::function<void()>;

    explicit ConnectionPoller(asio::io_context& io);
    ~ConnectionPoller();
    ConnectionPoller(const ConnectionPoller&) = delete;
    ConnectionPoller& operator=(const ConnectionPoller&) = delete;

    // Watches the non-blocking socket `fd` under `key`, which no other socket has had; false
    // (errno set) when the set refuses it.
    bool add(int fd, std::uint64_t key);
    // Calls `handler` once, when the socket can be read, has ended or has failed.
    void awaitReadable(std::uint64_t key, Handler handler);
    // Calls `handler` once, when the socket can be written or has failed; false (errno set) when
    // the set refuses to watch its writing.
    bool awaitWritable(std::uint64_t key, Handler handler);
    // Drops the socket's waits; the socket leaves the set when its owner closes it.
    void remove(std::uint64_t key);
    // Ends the wait on the set once nothing is watched, so the io thread can run out of work.
    void stopWhenIdle();

private:
    struct Waits {
        int fd = -1;
        bool watchesWriting = false;
        Handler readable;
        Handler writable;
    };

    void arm();
    void dispatch();

    int epoll_ = -1;
    asio::posix::stream_descriptor set_;
    std::unordered_map<std::uint64_t, Waits> watched_;
    bool armed_ = false;
};

}  // namespace pelmox
