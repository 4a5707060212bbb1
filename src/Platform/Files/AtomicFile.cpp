/*
 * Reads and replaces files through descriptors, so that checks and changes apply to the object
 * that was opened and not to whatever its path names later. writeFileAtomically() opens the parent
 * directory, picks a temporary name and leaves the work to replaceFileAt(), whose failing step
 * describe() puts into words. The readers share readAll(), which enforces the size limit. The
 * directory helpers prepare the folders that such files go into. Failures come back as values,
 * with errno saved before any cleanup can change it.
 */
#include "Platform/Files/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/Values/Hex.h"

namespace pelmox {
namespace {

std::string errnoText(const std::string& what, int errorNumber) {
    return what + ": " + std::strerror(errorNumber);
}

// A write that moves nothing counts as failed (EIO): retrying it could spin forever.
bool writeAll(int fd, std::string_view data) {
    // write() may take only part of the data, so the loop goes on with what is left. Empty
    // contents succeed without a call.
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Either `contents` is set, or one of the other two members tells why not. An empty file gives an
// empty string, which is still a value.
struct ReadOutcome {
    std::optional<std::string> contents;
    int errorNumber = 0;  // of a failed read
    bool tooLarge = false;
};

// Reads `fd` to its end, giving up past `maxBytes`.
ReadOutcome readAll(int fd, std::size_t maxBytes) {
    ReadOutcome outcome;
    std::string contents;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            outcome.errorNumber = errno;
            return outcome;
        }
        if (got == 0) break;
        // Counts the bytes really read, not a size asked for beforehand, so a file that grows
        // meanwhile stays bounded too. A limit of 100 accepts 100 bytes and refuses 101.
        if (contents.size() + static_cast<std::size_t>(got) > maxBytes) {
            outcome.tooLarge = true;
            return outcome;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    outcome.contents = std::move(contents);
    return outcome;
}

std::optional<AtomicReplaceFailure> failWith(AtomicReplaceStep step, int errorNumber) {
    return AtomicReplaceFailure{step, errorNumber};
}

std::string describe(const AtomicReplaceFailure& failure, const std::filesystem::path& target,
                     const std::filesystem::path& temp) {
    switch (failure.step) {
        case AtomicReplaceStep::removeStaleTemp: return errnoText("cannot remove " + temp.string(), failure.errorNumber);
        case AtomicReplaceStep::createTemp: return errnoText("cannot create " + temp.string(), failure.errorNumber);
        case AtomicReplaceStep::write: return errnoText("cannot write " + temp.string(), failure.errorNumber);
        case AtomicReplaceStep::sync: return errnoText("cannot sync " + temp.string(), failure.errorNumber);
        case AtomicReplaceStep::close: return errnoText("cannot close " + temp.string(), failure.errorNumber);
        case AtomicReplaceStep::rename: return errnoText("cannot replace " + target.string(), failure.errorNumber);
    }
    return "cannot replace " + target.string();
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        // getrandom() may return fewer bytes than asked for, or be interrupted by a signal, so the
        // loop continues from `filled`.
        const ssize_t got = ::getrandom(raw.data() + filled, bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return hexString(raw);
}

std::optional<AtomicReplaceFailure> replaceFileAt(int dirfd, const std::string& name,
                                                  const std::string& tempName, std::string_view contents,
                                                  const AtomicReplaceOptions& options) {
    // A missing temporary file is the normal case, hence ENOENT is no failure. Without this step,
    // a leftover under a fixed name would make the O_EXCL open below fail each time.
    if (options.removeStaleTemp && ::unlinkat(dirfd, tempName.c_str(), 0) != 0 && errno != ENOENT) {
        return failWith(AtomicReplaceStep::removeStaleTemp, errno);
    }
    const int fd = ::openat(dirfd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            options.mode);
    if (fd < 0) return failWith(AtomicReplaceStep::createTemp, errno);
    // Takes errno before close() and unlinkat(), which may overwrite it. For use only while `fd`
    // is open; the steps after close() clean up by themselves.
    auto discard = [&](AtomicReplaceStep step) {
        const int errorNumber = errno;
        ::close(fd);
        ::unlinkat(dirfd, tempName.c_str(), 0);
        return failWith(step, errorNumber);
    };
    // openat() takes the umask off the mode: 0666 under umask 022 creates 0644. fchmod() sets the
    // exact bits, before any content is written.
    if (::fchmod(fd, options.mode) != 0) return discard(AtomicReplaceStep::createTemp);
    if (!writeAll(fd, contents)) return discard(AtomicReplaceStep::write);
    // Must come before the rename: otherwise a crash could leave the new name on a file whose data
    // never reached the disk.
    if (options.sync && ::fsync(fd) != 0) return discard(AtomicReplaceStep::sync);
    // close() can report a late write error, so it is checked before the rename puts the file in
    // place. Linux releases the descriptor even when close() fails, so it is not closed again.
    if (::close(fd) != 0) {
        const int errorNumber = errno;
        ::unlinkat(dirfd, tempName.c_str(), 0);
        return failWith(AtomicReplaceStep::close, errorNumber);
    }
    // A replacement for the rename call has to follow its convention: non-zero on failure, with
    // errno set, since errno is what gets reported.
    const int renamed = options.renameAt ? options.renameAt(dirfd, tempName.c_str(), name.c_str())
                                         : ::renameat(dirfd, tempName.c_str(), dirfd, name.c_str());
    if (renamed != 0) {
        const int errorNumber = errno;
        ::unlinkat(dirfd, tempName.c_str(), 0);
        return failWith(AtomicReplaceStep::rename, errorNumber);
    }
    return std::nullopt;
}

// `errorNumber` is written only on failure. A directory at `name` can be opened but not read, so
// it fails with EISDIR.
std::optional<std::string> readFileAt(int dirfd, const std::string& name, int* errorNumber) {
    // Non-blocking: a pipe put at `name` reads as empty instead of blocking the reader.
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errorNumber) *errorNumber = errno;
        return std::nullopt;
    }
    // With the largest possible limit `tooLarge` cannot occur, so missing contents always come
    // with an errno.
    const ReadOutcome read = readAll(fd, std::numeric_limits<std::size_t>::max());
    ::close(fd);
    if (!read.contents && errorNumber) *errorNumber = read.errorNumber;
    return read.contents;
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               std::string_view contents, mode_t mode,
                                               FileDurability durability) {
    // A bare name such as "a.txt" has an empty parent path, which open() would refuse; "." stands
    // in for it.
    const auto dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // The temporary file lies in the target's own directory because a rename cannot cross file
    // systems. For "a.txt" the name starts with ".a.txt.tmp-", and the random part keeps
    // concurrent writers apart.
    const std::string tempName = "." + target.filename().string() + ".tmp-" + randomHex(8);
    const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return errnoText("cannot open " + dir.string(), errno);
    AtomicReplaceOptions options;
    options.mode = mode;
    options.sync = durability == FileDurability::synced;
    const auto failure = replaceFileAt(dirfd, target.filename().string(), tempName, contents, options);
    // The rename changes the directory, not the file, so the directory needs a sync of its own,
    // after the rename.
    if (!failure && options.sync) ::fsync(dirfd);
    ::close(dirfd);
    if (failure) return describe(*failure, target, dir / tempName);
    return std::nullopt;
}

std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& dir, mode_t mode) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot create " + dir.string() + ": " + ec.message();
    // The folder itself, never what a link in its place points at: the mode would be set on, and
    // private files written into, a folder that someone else chose.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because lstat() below may overwrite errno. With O_DIRECTORY and O_NOFOLLOW
        // together, Linux reports ENOTDIR for a link as well, so the link is looked for before the
        // "not a folder" answer.
        const int errorNumber = errno;
        struct stat link {};
        if (::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return dir.string() + " is a symbolic link";
        if (errorNumber == ENOTDIR) return dir.string() + " is not a folder";
        return errnoText("cannot open " + dir.string(), errorNumber);
    }
    std::optional<std::string> problem;
    // Owner and mode are read and set through the open descriptor, so they concern one and the
    // same folder even if the path is swapped meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem = errnoText("cannot inspect " + dir.string(), errno);
    } else if (info.st_uid != ::geteuid()) {
        // The owner is tested before the mode, so a folder of another user is left unchanged even
        // when the process has the right to alter it.
        problem = dir.string() + " belongs to another user";
    } else if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        problem = errnoText("cannot set mode of " + dir.string(), errno);
    }
    ::close(fd);
    return problem;
}

std::optional<std::string> ensureDirectoryExists(const std::filesystem::path& dir, mode_t mode) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return std::nullopt;
    // Parents get the default permissions of create_directories(); `mode` applies only to the last
    // folder, made by mkdir() below.
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return "cannot create " + dir.parent_path().string() + ": " + ec.message();
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return errnoText("cannot create " + dir.string(), errno);
    return std::nullopt;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string* problem, int* errorNumber) {
    if (errorNumber) *errorNumber = 0;
    // `error` stays 0 for the refusals made here, which lets a caller tell them from failed system
    // calls.
    auto fail = [problem, errorNumber](std::string why, int error = 0) -> std::optional<std::string> {
        if (problem) *problem = std::move(why);
        if (errorNumber) *errorNumber = error;
        return std::nullopt;
    };
    // Non-blocking, so that opening a pipe or a device put in the file's place returns at once
    // instead of waiting for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return fail(std::strerror(error), error);
    }
    struct stat info {};
    // The type is checked on the descriptor, so the file that is tested is the file that is read.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(std::strerror(error), error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    const ReadOutcome read = readAll(fd, maxBytes);
    ::close(fd);
    if (read.tooLarge) return fail("larger than " + std::to_string(maxBytes) + " bytes");
    if (!read.contents) return fail(std::strerror(read.errorNumber), read.errorNumber);
    return read.contents;
}

// Only links in the last component are followed; the result is not normalised. Reading "../b" from
// "/a/link" gives "/a/../b".
std::filesystem::path followSymlinks(const std::filesystem::path& path) {
    constexpr int maxHops = 40;
    std::filesystem::path current = path;
    // The hop limit ends a cycle of links; the path reached by then is returned, and it may still
    // be a link.
    for (int hop = 0; hop < maxHops; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) break;
        const auto link = std::filesystem::read_symlink(current, ec);
        if (ec) break;
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return current;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    return readRegularFile(path, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                                         bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    std::string problem;
    auto contents = readRegularFile(path, maxBytes, &problem);
    // Recognises the case by the start of readRegularFile()'s message, so the two wordings must
    // change together.
    if (!contents && tooLarge) *tooLarge = problem.starts_with("larger than");
    return contents;
}

}  // namespace pelmox
