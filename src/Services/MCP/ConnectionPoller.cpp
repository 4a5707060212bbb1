#include "Services/MCP/ConnectionPoller.h"

#include <sys/epoll.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace pelmox {
namespace {

constexpr int eventsPerTurn = 64;
constexpr std::uint32_t readEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

int newEpollSet() {
    const int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "MCP connection poller");
    return fd;
}

}  // namespace

ConnectionPoller::ConnectionPoller(asio::io_context& io) : epoll_(newEpollSet()), set_(io, epoll_) {}

// The set's descriptor is closed by `set_`.
ConnectionPoller::~ConnectionPoller() = default;

// Watched for reading only: a new socket can be written at once, and that edge would cost a wake
// for nothing. Writing is watched from the first wait for it (a peer slow to read: rare).
bool ConnectionPoller::add(int fd, std::uint64_t key) {
    epoll_event event{};
    event.events = readEvents;
    event.data.u64 = key;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) return false;
    watched_.insert_or_assign(key, Waits{fd, false, nullptr, nullptr});
    arm();
    return true;
}

void ConnectionPoller::awaitReadable(std::uint64_t key, Handler handler) {
    const auto found = watched_.find(key);
    if (found != watched_.end()) found->second.readable = std::move(handler);
}

bool ConnectionPoller::awaitWritable(std::uint64_t key, Handler handler) {
    const auto found = watched_.find(key);
    if (found == watched_.end()) return false;
    Waits& waits = found->second;
    if (!waits.watchesWriting) {
        // Changing the events reports the socket at once if it can be written already.
        epoll_event event{};
        event.events = readEvents | EPOLLOUT;
        event.data.u64 = key;
        if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, waits.fd, &event) != 0) return false;
        waits.watchesWriting = true;
    }
    waits.writable = std::move(handler);
    return true;
}

void ConnectionPoller::remove(std::uint64_t key) { watched_.erase(key); }

void ConnectionPoller::stopWhenIdle() {
    if (!watched_.empty()) return;
    std::error_code ignored;
    set_.cancel(ignored);
}

void ConnectionPoller::arm() {
    if (armed_) return;
    armed_ = true;
    // A cancelled wait is taken as a wake too: a socket added since is then still waited for.
    set_.async_wait(asio::posix::stream_descriptor::wait_read, [this](std::error_code) {
        armed_ = false;
        dispatch();
        if (!watched_.empty()) arm();
    });
}

// Each handler is taken out before any is called: a handler may add, remove or wait again.
void ConnectionPoller::dispatch() {
    epoll_event events[eventsPerTurn];
    const int count = ::epoll_wait(epoll_, events, eventsPerTurn, 0);
    for (int i = 0; i < count; ++i) {
        const auto found = watched_.find(events[i].data.u64);
        if (found == watched_.end()) continue;  // closed earlier in this turn
        const std::uint32_t flags = events[i].events;
        const bool failed = (flags & (EPOLLERR | EPOLLHUP)) != 0;
        Handler readable;
        Handler writable;
        if (failed || (flags & (EPOLLIN | EPOLLRDHUP)) != 0) readable = std::exchange(found->second.readable, nullptr);
        if (failed || (flags & EPOLLOUT) != 0) writable = std::exchange(found->second.writable, nullptr);
        if (readable) readable();
        if (writable) writable();
    }
}

}  // namespace pelmox
