/*
 * Reads a file to its end through POSIX calls, closing the descriptor on success and on a read
 * error. An empty file gives an empty string, not a missing value.
 */
#include "PelmoxMCP/FileText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pelmox {

std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

}  // namespace pelmox
