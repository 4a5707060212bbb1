/*
 * Writes files by way of a temporary neighbour and a rename, and offers the directory, reading and
 * random-name helpers that go with it. Failures come back as text built from errno, or as an empty
 * optional when reading.
 */
#include "Platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace pelmox {
namespace {

// Reads errno at the time of the call, so it must run before any cleanup that could change it.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. Failure is ignored because the new file is already in place by
// then.
void syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        const ssize_t got = ::getrandom(raw.data() + filled, bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes * 2);
    for (unsigned char byte : raw) {
        // The high half comes first, so the byte 0xA7 becomes "a7" and the text has two digits for
        // each byte.
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               std::string_view contents, mode_t mode) {
    // A bare file name has no parent path, so the current directory stands in for it.
    const auto dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // The temporary file shares the target's directory because rename cannot move a file between
    // file systems.
    const auto temp = dir / ("." + target.filename().string() + ".tmp-" + randomHex(8));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errnoText("cannot create " + temp.string());
    auto fail = [&](const std::string& what) {
        // The message is made first, since close and unlink may overwrite errno.
        std::string message = errnoText(what);
        ::close(fd);
        ::unlink(temp.c_str());
        return message;
    };
    // The mode given to open is reduced by the umask: 0644 under a umask of 077 gives 0600.
    // Setting it again applies the exact mode.
    if (::fchmod(fd, mode) != 0) return fail("cannot set mode of " + temp.string());
    if (!writeAll(fd, contents)) return fail("cannot write " + temp.string());
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync(fd) != 0) return fail("cannot sync " + temp.string());
    // Does not go through the fail helper, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        std::string message = errnoText("cannot close " + temp.string());
        ::unlink(temp.c_str());
        return message;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        std::string message = errnoText("cannot replace " + target.string());
        ::unlink(temp.c_str());
        return message;
    }
    syncDirectory(dir);
    return std::nullopt;
}

std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& dir, mode_t mode) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot create " + dir.string() + ": " + ec.message();
    if (::chmod(dir.c_str(), mode) != 0) return errnoText("cannot set mode of " + dir.string());
    return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    // An empty file sets the fail bit on the buffer and not on the input stream, so it is returned
    // as an empty string.
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(buffer).str();
}

}  // namespace pelmox
