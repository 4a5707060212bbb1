/*
 * Runs a loopback listener in a forked child under another uid and gid, and collects the bytes
 * sent to it. Three pipes join the two processes: one brings the port back, one tells the child to
 * stop when the parent closes it, and one returns the bytes. start gives an object only once the
 * port is known; finish stops the child, reads the bytes and reaps it, and the destructor calls
 * finish too.
 */
#include "PelmoxMCP/ForeignListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "PelmoxMCP/ChildProcess.h"

namespace pelmox::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChildLimitMs = 20000;
constexpr int kMaxConnections = 16;

// Runs in the forked child: only system calls and fixed buffers from here on.
[[noreturn]] void childMain(uid_t uid, gid_t gid, int portOut, int control, int results) {
    std::uint16_t port = 0;
    // The groups and the gid go first, because after setuid the process no longer has the
    // privilege to change them. Port 0 tells the parent that the setup failed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        ::write(portOut, &port, sizeof port);
        ::_exit(1);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, so the kernel picks a free port and getsockname reads it back.
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::write(portOut, &port, sizeof port);
        ::_exit(1);
    }
    port = ntohs(address.sin_port);
    ::write(portOut, &port, sizeof port);

    static char received[65536];
    std::size_t used = 0;
    int connections[kMaxConnections];
    int count = 0;
    bool stopping = false;
    while (!stopping) {
        pollfd entries[2 + kMaxConnections];
        entries[0] = {listener, POLLIN, 0};
        entries[1] = {control, POLLIN, 0};
        for (int i = 0; i < count; ++i) entries[2 + i] = {connections[i], POLLIN, 0};
        if (::poll(entries, static_cast<nfds_t>(2 + count), kChildLimitMs) <= 0) break;
        // After the parent says stop, take in what is still queued without waiting.
        stopping = entries[1].revents != 0;
        if (entries[0].revents != 0 || stopping) {
            for (;;) {
                // A closed connection keeps its slot as -1, so the limit of 16 counts all
                // connections accepted over the child's life, not those open at once.
                if (count == kMaxConnections) break;
                const int connection = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                if (connection < 0) break;
                connections[count++] = connection;
            }
        }
        for (int i = 0; i < count; ++i) {
            while (connections[i] >= 0 && used < sizeof received) {
                const ssize_t n = ::read(connections[i], received + used, sizeof received - used);
                // Usually EAGAIN: nothing more for now, and the connection stays in the poll set.
                // Bytes of several connections land in one buffer in the order they are read, with
                // nothing between them.
                if (n < 0) break;
                if (n == 0) {
                    ::close(connections[i]);
                    connections[i] = -1;  // poll skips it from now on
                    break;
                }
                used += static_cast<std::size_t>(n);
            }
        }
    }
    for (std::size_t sent = 0; sent < used;) {
        const ssize_t n = ::write(results, received + sent, used - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

}  // namespace

std::unique_ptr<ForeignListener> ForeignListener::start(uid_t uid, gid_t gid) {
    if (::geteuid() != 0) return nullptr;
    int portPipe[2], controlPipe[2], resultPipe[2];
    if (::pipe2(portPipe, O_CLOEXEC) != 0 || ::pipe2(controlPipe, O_CLOEXEC) != 0 ||
        ::pipe2(resultPipe, O_CLOEXEC) != 0) {
        return nullptr;
    }
    const pid_t pid = ::fork();
    if (pid < 0) return nullptr;
    // The child must drop its copy of the control pipe's write end, or the parent's close would
    // not wake its poll.
    if (pid == 0) {
        ::close(portPipe[0]);
        ::close(controlPipe[1]);
        ::close(resultPipe[0]);
        childMain(uid, gid, portPipe[1], controlPipe[0], resultPipe[1]);
    }
    ::close(portPipe[1]);
    ::close(controlPipe[0]);
    ::close(resultPipe[1]);

    std::unique_ptr<ForeignListener> listener(new ForeignListener());
    listener->pid_ = pid;
    listener->control_ = controlPipe[1];
    listener->results_ = resultPipe[0];
    pollfd entry{portPipe[0], POLLIN, 0};
    std::uint16_t port = 0;
    // If the child dies before writing, the read meets the end of the pipe and port stays 0, as on
    // a timeout.
    if (::poll(&entry, 1, kChildLimitMs) == 1) ::read(portPipe[0], &port, sizeof port);
    ::close(portPipe[0]);
    listener->port_ = port;
    if (port == 0) return nullptr;  // the destructor reaps the child
    return listener;
}

std::string ForeignListener::finish() {
    // A second call, such as the destructor's, returns the stored bytes and touches neither the
    // descriptors nor the pid again.
    if (finished_) return received_;
    finished_ = true;
    ::close(control_);
    control_ = -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kChildLimitMs);
    char buffer[4096];
    // Reading comes before reaping: a child with more bytes than the pipe holds blocks in write
    // until they are taken, and would not end.
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{results_, POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = ::read(results_, buffer, sizeof buffer);
        if (n <= 0) break;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(results_);
    results_ = -1;
    ChildRun run;
    reapChild(pid_, deadline, run);
    return received_;
}

ForeignListener::~ForeignListener() { finish(); }

}  // namespace pelmox::test
