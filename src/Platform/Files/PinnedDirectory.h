#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmox {

// How a privileged process reaches a directory by name: from "/", one component at a time
// (openat with O_NOFOLLOW | O_DIRECTORY), so that no symbolic link anywhere on the way is
// followed, and every folder on the way must belong to root or to one of `owners`: nobody else
// can swap a folder on the way for a link into theirs. The directory's own owner is left to the
// caller, which knows whose it should be.
struct DirectoryWalk {
    std::vector<uid_t> owners;
    // Missing folders on the way are created with this mode (then set exactly); none: refused.
    std::optional<mode_t> createParents;
    // The directory itself, when missing; none: refused.
    std::optional<mode_t> createLast;
};

// The open directory (O_RDONLY | O_CLOEXEC), or -1 with `problem` saying which component is a
// symbolic link, not a directory, missing, owned by someone else, or which call failed, and
// errno set (ELOOP, ENOTDIR, ENOENT, EPERM or the call's). `directory` must be absolute and
// contain no "..".
int openDirectoryWithoutLinks(const std::filesystem::path& directory, const DirectoryWalk& walk,
                              std::string* problem = nullptr);

// A directory opened without following a symbolic link and held open for its lifetime. A path
// made from path() names that very directory even after its name was taken away and replaced
// (by a symbolic link, say), so a privileged process can keep using path-based calls inside a
// folder it checked once. Move-only.
class PinnedDirectory {
public:
    // Opens `directory` through openDirectoryWithoutLinks(); when it does not exist and
    // `createMode` is given, creates it first with exactly that mode (missing parents 0755).
    // Throws std::runtime_error naming the directory and what is wrong: a symbolic link, not a
    // directory, missing, below a folder owned by someone other than root and `owners`, or a
    // failed call.
    static PinnedDirectory open(const std::filesystem::path& directory, std::optional<mode_t> createMode,
                                const std::vector<uid_t>& owners);

    PinnedDirectory(PinnedDirectory&& other) noexcept;
    PinnedDirectory& operator=(PinnedDirectory&&) = delete;
    PinnedDirectory(const PinnedDirectory&) = delete;
    PinnedDirectory& operator=(const PinnedDirectory&) = delete;
    ~PinnedDirectory();

    int fd() const { return fd_; }
    // The name it was opened by, for messages.
    const std::filesystem::path& name() const { return name_; }
    // A path that reaches the opened directory itself ("/proc/self/fd/<fd>").
    std::filesystem::path path() const;
    uid_t owner() const { return owner_; }
    mode_t mode() const { return mode_; }  // permission bits when opened (or last set)

    // Sets the permission bits through the descriptor. Throws std::runtime_error.
    void setMode(mode_t mode);

private:
    PinnedDirectory(int fd, std::filesystem::path name, uid_t owner, mode_t mode);

    int fd_ = -1;
    std::filesystem::path name_;
    uid_t owner_ = 0;
    mode_t mode_ = 0;
};

}  // namespace pelmox
