#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// Counts the changes made to the entries of some directories (a file created, written, replaced,
// removed) from the kernel's notifications, without ever blocking. Where the kernel cannot watch
// (no notification instance left, a directory missing, removed or moved, events lost), every
// look counts as a change: a caller that looks at its files whenever the count moved stays
// right, only as slow as without the watch. Thread-safe.
class DirectoryWatch {
public:
    explicit DirectoryWatch(const std::vector<std::filesystem::path>& directories);

    // The process's watch of these directories, shared by every reader of them (each with its
    // own DirectoryWatchCursor): one notification instance, and one read per look instead of one
    // per reader. One that cannot watch is not handed out again, so a later reader tries afresh.
    static std::shared_ptr<DirectoryWatch> shared(const std::vector<std::filesystem::path>& directories);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // The changes counted so far, after taking in what the kernel has queued. Within one
    // non-zero `moment` (a caller's token for a span in which its files count as unchanged, such
    // as a SimulatedMoment) the count taken first answers again, without asking the kernel.
    std::uint64_t changes(std::uint64_t moment = 0);

    // Whether the kernel watches every directory (false: every look counts as a change).
    bool watching() const;

    // Calls `onChange` on the watch's own thread (started by the first observer) soon after the
    // count moves, whether the kernel's events woke it or a look by changes() took them in, and
    // once more when the watch goes blind. A burst of changes may be told as one. `onChange` must
    // be short, e.g. wake a clock callback; it must not drop the last reference to the watch.
    // A watch that cannot watch never calls: its users look for themselves.
    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange);

private:
    void takeInEventsLocked();
    // Wakes the observers' thread when a look took in a change it has not told of.
    void pokeWaiterLocked();
    void waitForEvents();

    mutable std::mutex mutex_;
    int descriptor_ = -1;
    bool blind_ = false;
    std::uint64_t changes_ = 0;
    std::uint64_t moment_ = 0;  // of the last count taken

    // The observers' thread and what it last told of.
    Signal<> changed_;
    int wakeDescriptor_ = -1;  // an eventfd: a look's news, or the end
    bool stopping_ = false;
    std::uint64_t told_ = 0;
    std::thread waiter_;
};

// One reader's place in a watch's count, for a reader that looks at its files only after a
// change. Take the count before the look, so a change during it is looked at next time. Not
// thread-safe: keep it under the reader's own lock.
class DirectoryWatchCursor {
public:
    // Whether `changes` (the watch's count, just taken) moved since the last call, or this is
    // the first; moves up to it either way.
    bool moved(std::uint64_t changes) { return std::exchange(seen_, changes) != changes; }

private:
    std::optional<std::uint64_t> seen_;
};

}  // namespace pelmox
