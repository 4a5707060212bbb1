/*
 * Opens a directory by walking down from "/" one name at a time, refusing symbolic links and
 * parents with unexpected owners, and keeps the resulting descriptor. The walk reports failure
 * through -1, errno and a text; PinnedDirectory::open turns that into an exception. Afterwards the
 * object works through the descriptor, so renaming the folder or putting another in its place does
 * not redirect it.
 */
#include "Platform/Files/PinnedDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pelmox {
namespace {

// errno is set last, as building the text may change it.
int failWalk(std::string* problem, const std::string& text, int errorNumber) {
    if (problem) *problem = text;
    errno = errorNumber;
    return -1;
}

// Root is accepted even when the list is empty.
bool ownerTrusted(uid_t owner, const std::vector<uid_t>& owners) {
    return owner == 0 || std::find(owners.begin(), owners.end(), owner) != owners.end();
}

}  // namespace

int openDirectoryWithoutLinks(const std::filesystem::path& directory, const DirectoryWalk& walk,
                              std::string* problem) {
    // Normalizing is purely textual: "/a/../b" becomes "/b" without looking at what "a" is.
    const std::filesystem::path normal = directory.lexically_normal();
    if (!normal.is_absolute()) return failWalk(problem, directory.string() + " is not an absolute path", EINVAL);
    std::vector<std::string> names;
    for (const auto& part : normal.relative_path()) {
        // A trailing slash, as in "/a/b/", yields an empty last part, which must not be opened as
        // a name.
        if (part.empty() || part == ".") continue;
        if (part == "..") return failWalk(problem, directory.string() + " leads out through \"..\"", EINVAL);
        names.push_back(part.string());
    }
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failWalk(problem, std::string("/ cannot be opened: ") + std::strerror(errno), errno);
    std::filesystem::path reached = "/";
    // Each name is opened relative to its parent's descriptor: for "/var/lib/x", "var" in "/",
    // "lib" in that, then "x". A parent swapped meanwhile cannot divert the walk. For "/" itself
    // the loop does not run and the root descriptor is returned.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        reached /= names[i];
        const std::optional<mode_t> create = last ? walk.createLast : walk.createParents;
        int next = ::openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(fd, names[i].c_str(), *create) == 0) {
                next = ::openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // The umask may have taken bits from the mode asked for.
                if (next >= 0) ::fchmod(next, *create);
            } else if (errno == EEXIST) {
                // Another process created the name after the first open. Its folder is opened
                // under the same flags, and its mode is left alone.
                next = ::openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        if (next < 0) {
            // Saved first, because fstatat and close may overwrite errno.
            const int errorNumber = errno;
            struct stat info {};
            // Linux can answer ENOTDIR for a link opened with O_DIRECTORY and O_NOFOLLOW, so the
            // link is looked for explicitly to name the real cause.
            const bool link = ::fstatat(fd, names[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
            ::close(fd);
            if (link) return failWalk(problem, reached.string() + " is a symbolic link", ELOOP);
            if (errorNumber == ENOTDIR) return failWalk(problem, reached.string() + " is not a directory", ENOTDIR);
            if (errorNumber == ENOENT) return failWalk(problem, reached.string() + " does not exist", ENOENT);
            return failWalk(problem, reached.string() + " cannot be opened: " + std::strerror(errorNumber), errorNumber);
        }
        ::close(fd);
        fd = next;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int errorNumber = errno;
            ::close(fd);
            return failWalk(problem, reached.string() + " cannot be examined: " + std::strerror(errorNumber),
                            errorNumber);
        }
        // The folder itself is the caller's to judge; those on the way must be trusted.
        if (!last && !ownerTrusted(info.st_uid, walk.owners)) {
            ::close(fd);
            return failWalk(problem, reached.string() + " belongs to uid " + std::to_string(info.st_uid) +
                                         ", neither root nor a user it may belong to",
                            EPERM);
        }
    }
    return fd;
}

// Without createMode nothing is created and a missing folder throws. With it, missing parents get
// 0755 and the last folder createMode; folders that already exist keep their modes.
PinnedDirectory PinnedDirectory::open(const std::filesystem::path& directory, std::optional<mode_t> createMode,
                                      const std::vector<uid_t>& owners) {
    DirectoryWalk walk;
    walk.owners = owners;
    walk.createLast = createMode;
    if (createMode) walk.createParents = 0755;
    std::string problem;
    const int fd = openDirectoryWithoutLinks(directory, walk, &problem);
    if (fd < 0) throw std::runtime_error(problem);
    // Examined through the descriptor, so owner and mode belong to the very folder that was
    // opened.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int errorNumber = errno;
        ::close(fd);
        throw std::runtime_error(directory.string() + " cannot examine: " + std::strerror(errorNumber));
    }
    // The mask drops the file type and keeps the permission and special bits: 040700 becomes 0700.
    return PinnedDirectory(fd, directory, info.st_uid, info.st_mode & 07777);
}

PinnedDirectory::PinnedDirectory(int fd, std::filesystem::path name, uid_t owner, mode_t mode)
    : fd_(fd), name_(std::move(name)), owner_(owner), mode_(mode) {}

PinnedDirectory::PinnedDirectory(PinnedDirectory&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), owner_(other.owner_), mode_(other.mode_) {
    // Otherwise both destructors would close the same descriptor.
    other.fd_ = -1;
}

PinnedDirectory::~PinnedDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

// For descriptor 7 this is /proc/self/fd/7, which leads to the open folder whatever its name is
// now. It holds only within this process and while this object keeps the descriptor open.
std::filesystem::path PinnedDirectory::path() const {
    return std::filesystem::path("/proc/self/fd") / std::to_string(fd_);
}

void PinnedDirectory::setMode(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) {
        throw std::runtime_error(name_.string() + " cannot set its mode: " + std::strerror(errno));
    }
    // Reached only after fchmod succeeded, so a failure leaves the remembered mode as it was.
    mode_ = mode & 07777;
}

}  // namespace pelmox
