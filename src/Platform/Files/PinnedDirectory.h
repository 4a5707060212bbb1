#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace pelmox {

// A directory opened without following a symbolic link and held open for its lifetime. A path
// made from path() names that very directory even after its name was taken away and replaced
// (by a symbolic link, say), so a privileged process can keep using path-based calls inside a
// folder it checked once. Move-only.
class PinnedDirectory {
public:
    // Opens `directory`; when it does not exist and `createMode` is given, creates it first with
    // exactly that mode. Throws std::runtime_error naming the directory and what is wrong: a
    // symbolic link, not a directory, missing, or a failed call.
    static PinnedDirectory open(const std::filesystem::path& directory, std::optional<mode_t> createMode);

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
