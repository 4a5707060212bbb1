#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace pelmox {

// What tells one state of a file from another without reading it: a file replaced by renaming
// has another inode, one edited in place another size or modification time. A file that cannot
// be looked at counts as missing.
struct FileIdentity {
    enum class Links { follow, notFollowed };

    bool exists = false;
    bool regular = false;  // a plain file (not a directory, pipe or, unfollowed, a link)
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity&) const = default;

    static FileIdentity of(const std::filesystem::path& path, Links links = Links::follow);
};

}  // namespace pelmox
