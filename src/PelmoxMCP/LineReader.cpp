#include "PelmoxMCP/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pelmox {

std::optional<std::string> LineReader::next() {
    for (;;) {
        const auto newline = buffer_.find('\n', scanned_);
        if (newline != std::string::npos) {
            std::size_t length = newline;
            if (length > 0 && buffer_[length - 1] == '\r') --length;
            std::string line = buffer_.substr(0, length);
            buffer_.erase(0, newline + 1);
            scanned_ = 0;
            return line;
        }
        scanned_ = buffer_.size();
        if (ended_ || !fill()) {
            ended_ = true;
            if (buffer_.empty()) return std::nullopt;
            std::string last = std::move(buffer_);
            buffer_.clear();
            scanned_ = 0;
            return last;
        }
    }
}

bool LineReader::fill() {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // A non-blocking descriptor inherited from the caller: wait for more.
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, -1) < 0 && errno != EINTR) return false;
    }
}

}  // namespace pelmox
