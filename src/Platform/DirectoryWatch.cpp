/*
 * Watches a set of directories through one non-blocking inotify descriptor and turns its events
 * into a growing count. The constructor sets the watches, and changes() drains the queue under the
 * mutex before it returns the count. Once `blind_` is set it stays set, and the count then grows
 * without reading the descriptor. shared() hands the same object to callers that name the same
 * directories.
 */
#include "Platform/DirectoryWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <utility>

namespace pelmox {
namespace {

// IN_ONLYDIR is no event but a condition: adding a watch on something other than a directory
// fails, which makes the object blind.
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

// The map holds weak pointers, so a watch ends with its last user. The key is the list as given:
// the same directories in another order get a watch of their own.
std::shared_ptr<DirectoryWatch> DirectoryWatch::shared(const std::vector<std::filesystem::path>& directories) {
    static std::mutex mutex;
    static std::map<std::vector<std::filesystem::path>, std::weak_ptr<DirectoryWatch>> watches;
    std::lock_guard lock(mutex);
    std::erase_if(watches, [](const auto& entry) { return entry.second.expired(); });
    // A blind watch cannot recover, so a new one takes its place in the map; those who hold the
    // old one keep it.
    if (auto watch = watches[directories].lock(); watch && watch->watching()) return watch;
    auto watch = std::make_shared<DirectoryWatch>(directories);
    watches[directories] = watch;
    return watch;
}

DirectoryWatch::~DirectoryWatch() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::uint64_t DirectoryWatch::changes(std::uint64_t moment) {
    std::lock_guard lock(mutex_);
    // Calls with the same non-zero `moment` in a row share one look: after changes(7), another
    // changes(7) returns the count without a read, even when blind. Zero always looks.
    if (moment != 0 && std::exchange(moment_, moment) == moment) return changes_;
    if (!blind_) takeInEventsLocked();
    if (blind_) ++changes_;
    return changes_;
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
        // Counts once per filled buffer, not per event; readers only compare the count for a
        // difference.
        ++changes_;
        for (ssize_t offset = 0; offset < read;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if ((event->mask & watchLost) != 0) blind_ = true;
            // Events vary in length: `len` is the size of the padded name that follows the fixed
            // part.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // The kernel hands out every queued event that fits: room left for the largest one
        // means the queue was empty, and another read would only say so.
        if (sizeof buffer - static_cast<std::size_t>(read) >= sizeof(inotify_event) + NAME_MAX + 1) return;
    }
}

}  // namespace pelmox
