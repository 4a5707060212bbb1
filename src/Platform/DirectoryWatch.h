#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pelmox {

// Counts the changes made to the entries of some directories (a file created, written, replaced,
// removed) from the kernel's notifications, without ever blocking. Where the kernel cannot watch
// (no notification instance left, a directory missing, removed or moved, events lost), every
// look counts as a change: a caller that looks at its files whenever the count moved stays
// right, only as slow as without the watch. Thread-safe.
class DirectoryWatch {
public:
    explicit DirectoryWatch(const std::vector<std::filesystem::path>& directories);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // The changes counted so far, after taking in what the kernel has queued.
    std::uint64_t changes();

    // Whether the kernel watches every directory (false: every look counts as a change).
    bool watching() const;

private:
    void takeInEventsLocked();

    mutable std::mutex mutex_;
    int descriptor_ = -1;
    bool blind_ = false;
    std::uint64_t changes_ = 0;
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
