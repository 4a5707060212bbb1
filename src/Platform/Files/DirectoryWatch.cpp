#include "Platform/Files/DirectoryWatch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <system_error>
#include <utility>

namespace pelmox {
namespace {

constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR;
// After these the watch no longer covers everything.
constexpr std::uint32_t watchLost = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

DirectoryWatch::DirectoryWatch(const std::vector<std::filesystem::path>& directories) {
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    blind_ = descriptor_ < 0;
    for (const auto& directory : directories) {
        if (blind_) break;
        blind_ = ::inotify_add_watch(descriptor_, directory.c_str(), watchedEvents) < 0;
    }
}

std::shared_ptr<DirectoryWatch> DirectoryWatch::shared(const std::vector<std::filesystem::path>& directories) {
    static std::mutex mutex;
    static std::map<std::vector<std::filesystem::path>, std::weak_ptr<DirectoryWatch>> watches;
    std::lock_guard lock(mutex);
    std::erase_if(watches, [](const auto& entry) { return entry.second.expired(); });
    if (auto watch = watches[directories].lock(); watch && watch->watching()) return watch;
    auto watch = std::make_shared<DirectoryWatch>(directories);
    watches[directories] = watch;
    return watch;
}

DirectoryWatch::~DirectoryWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pokeWaiterLocked();
    }
    if (waiter_.joinable()) waiter_.join();
    if (wakeDescriptor_ >= 0) ::close(wakeDescriptor_);
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::uint64_t DirectoryWatch::changes(std::uint64_t moment) {
    std::lock_guard lock(mutex_);
    if (moment != 0 && std::exchange(moment_, moment) == moment) return changes_;
    const bool wasBlind = blind_;
    if (!blind_) takeInEventsLocked();
    if (blind_) ++changes_;
    // Once blind, the observers' thread has told of it and ended.
    if (!wasBlind && changes_ != told_) pokeWaiterLocked();
    return changes_;
}

Subscription DirectoryWatch::observeChanges(std::function<void()> onChange) {
    auto subscription = changed_.connect([onChange = std::move(onChange)] { onChange(); });
    std::lock_guard lock(mutex_);
    if (blind_ || waiter_.joinable()) return subscription;
    wakeDescriptor_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    try {
        if (wakeDescriptor_ < 0) throw std::system_error(errno, std::generic_category());
        told_ = changes_;
        waiter_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "pelmox.dirwatch");
            waitForEvents();
        });
    } catch (const std::system_error&) {
        // Observers that are never told would wait forever: every look counts as a change instead.
        blind_ = true;
    }
    return subscription;
}

void DirectoryWatch::pokeWaiterLocked() {
    if (wakeDescriptor_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeDescriptor_, &one, sizeof one);
}

// Sleeps until the kernel has events or a look took some in, and tells the observers; ends when
// the watch is destroyed or goes blind (after telling of that).
void DirectoryWatch::waitForEvents() {
    pollfd watched[2] = {{descriptor_, POLLIN, 0}, {wakeDescriptor_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        bool tell = false;
        bool end = false;
        {
            std::lock_guard lock(mutex_);
            std::uint64_t pokes = 0;
            if ((watched[1].revents & POLLIN) != 0) {
                [[maybe_unused]] const auto read = ::read(wakeDescriptor_, &pokes, sizeof pokes);
            }
            if (stopping_) return;
            if (ready < 0 || (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) blind_ = true;
            if (!blind_) takeInEventsLocked();
            tell = blind_ || std::exchange(told_, changes_) != changes_;
            // Decided with what was told: blindness a look finds after this comes round again
            // through its poke and is told then.
            end = blind_;
        }
        if (tell) changed_.emit();
        if (end) return;
    }
}

bool DirectoryWatch::watching() const {
    std::lock_guard lock(mutex_);
    return !blind_;
}

void DirectoryWatch::takeInEventsLocked() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t read = ::read(descriptor_, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (read <= 0) {
            blind_ = true;
            return;
        }
        ++changes_;
        for (ssize_t offset = 0; offset < read;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if ((event->mask & watchLost) != 0) blind_ = true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // The kernel hands out every queued event that fits: room left for the largest one
        // means the queue was empty, and another read would only say so.
        if (sizeof buffer - static_cast<std::size_t>(read) >= sizeof(inotify_event) + NAME_MAX + 1) return;
    }
}

}  // namespace pelmox
