/*
 * Turns a path supplied from outside into file contents through a chain of checks, where a failure
 * at any step gives no value. The path is resolved to its link-free form and judged by its text
 * and by stat. It is then opened, and the descriptor is judged again before its bytes are read
 * under a limit.
 */
#include "Platform/Files/UntrustedFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace pelmox {
namespace {

// The character after the prefix must be a slash, so "/proc/1" is under "/proc" while "/process"
// is not.
bool isUnder(std::string_view path, std::string_view directory) {
    return path == directory ||
           (path.starts_with(directory) && path.size() > directory.size() &&
            path[directory.size()] == '/');
}

bool isPseudoFileSystemPath(std::string_view resolved) {
    for (std::string_view directory : {"/proc", "/sys", "/dev"}) {
        if (isUnder(resolved, directory)) return true;
    }
    return false;
}

// Kernel file systems whose "regular" files are views of live state.
bool isPseudoFileSystem(int fd) {
    struct statfs info {};
    // A file system that cannot be identified counts as a pseudo one, so the caller refuses it.
    if (::fstatfs(fd, &info) != 0) return true;
    switch (info.f_type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEVPTS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

std::optional<std::string> resolvedPath(const std::filesystem::path& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence std::free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::optional<std::string> readOpened(int fd, std::size_t maxBytes) {
    std::string contents;
    std::array<char, 8192> chunk;
    // At exactly maxBytes the loop runs once more so that read can report the end; one byte more
    // ends it with no value. This also catches a file that grew after its size was checked.
    while (contents.size() <= maxBytes) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return contents;
        contents.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readUntrustedFile(const std::filesystem::path& path,
                                             std::size_t maxBytes) {
    if (!path.is_absolute()) return std::nullopt;
    const auto resolved = resolvedPath(path);
    if (!resolved || isPseudoFileSystemPath(*resolved)) return std::nullopt;
    // Looked at before opening, so that no device is ever opened; checked again on the open
    // descriptor, since the path may have changed in between.
    struct stat before {};
    if (::stat(resolved->c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(before.st_size) > maxBytes) return std::nullopt;
    // The resolved path held no links, so O_NOFOLLOW makes the open fail if its last component has
    // since become one.
    const int fd =
        ::open(resolved->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    std::optional<std::string> contents;
    // Matching device and inode numbers tie the descriptor to the file that stat examined.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == before.st_dev &&
        opened.st_ino == before.st_ino && !isPseudoFileSystem(fd)) {
        contents = readOpened(fd, maxBytes);
    }
    ::close(fd);
    return contents;
}

}  // namespace pelmox
