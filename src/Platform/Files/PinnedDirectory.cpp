#include "Platform/Files/PinnedDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pelmox {
namespace {

[[noreturn]] void fail(const std::filesystem::path& directory, const std::string& problem) {
    throw std::runtime_error(directory.string() + " " + problem);
}

[[noreturn]] void failSystem(const std::filesystem::path& directory, const char* step, int errorNumber) {
    struct stat info {};
    const bool link = ::lstat(directory.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    // Opening a link as a directory without following it fails either way.
    if (link && (errorNumber == ELOOP || errorNumber == ENOTDIR)) fail(directory, "is a symbolic link");
    if (errorNumber == ENOTDIR) fail(directory, "is not a directory");
    if (errorNumber == ENOENT) fail(directory, "does not exist");
    fail(directory, std::string(step) + ": " + std::strerror(errorNumber));
}

}  // namespace

PinnedDirectory PinnedDirectory::open(const std::filesystem::path& directory, std::optional<mode_t> createMode) {
    bool created = false;
    if (createMode) {
        std::error_code error;
        std::filesystem::create_directories(directory.parent_path(), error);
        // mkdir never follows a symbolic link in the last place; one already there stays and is
        // refused below.
        created = ::mkdir(directory.c_str(), *createMode) == 0;
        if (!created && errno != EEXIST) failSystem(directory, "cannot create", errno);
    }
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) failSystem(directory, "cannot open", errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int errorNumber = errno;
        ::close(fd);
        failSystem(directory, "cannot examine", errorNumber);
    }
    PinnedDirectory pinned(fd, directory, info.st_uid, info.st_mode & 07777);
    // The umask may have taken bits from the mode asked for.
    if (created) pinned.setMode(*createMode);
    return pinned;
}

PinnedDirectory::PinnedDirectory(int fd, std::filesystem::path name, uid_t owner, mode_t mode)
    : fd_(fd), name_(std::move(name)), owner_(owner), mode_(mode) {}

PinnedDirectory::PinnedDirectory(PinnedDirectory&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), owner_(other.owner_), mode_(other.mode_) {
    other.fd_ = -1;
}

PinnedDirectory::~PinnedDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path PinnedDirectory::path() const {
    return std::filesystem::path("/proc/self/fd") / std::to_string(fd_);
}

void PinnedDirectory::setMode(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) failSystem(name_, "cannot set its mode", errno);
    mode_ = mode & 07777;
}

}  // namespace pelmox
