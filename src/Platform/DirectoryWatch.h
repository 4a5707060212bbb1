#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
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

}  // namespace pelmox
