#include "PelmoxMCP/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "PelmoxMCP/TopLevelIDScanner.h"

namespace pelmox {

std::optional<InputLine> LineReader::next() {
    for (;;) {
        const auto newline = buffer_.find('\n', scanned_);
        if (newline != std::string::npos) {
            std::size_t length = newline;
            if (length > 0 && buffer_[length - 1] == '\r') --length;
            InputLine line = lineOf(length);
            buffer_.erase(0, newline + 1);
            scanned_ = 0;
            return line;
        }
        // One byte more than the limit may still be the carriage return before the line feed.
        if (buffer_.size() > maxLineBytes_ + 1) return cutLine();
        scanned_ = buffer_.size();
        if (ended_ || !fill()) {
            ended_ = true;
            if (buffer_.empty()) return std::nullopt;
            InputLine last = lineOf(buffer_.size());
            buffer_.clear();
            scanned_ = 0;
            return last;
        }
    }
}

InputLine LineReader::lineOf(std::size_t length) const {
    if (length <= maxLineBytes_) return {buffer_.substr(0, length), false, std::nullopt};
    TopLevelIDScanner scanner;
    scanner.feed(std::string_view(buffer_).substr(0, length));
    return {buffer_.substr(0, maxLineBytes_), true, scanner.idText()};
}

// The buffer holds the start of a line longer than the limit and no line feed: keeps its first
// bytes and reads the rest of the line away, one chunk at a time, looking only for its id.
InputLine LineReader::cutLine() {
    InputLine line{buffer_.substr(0, maxLineBytes_), true, std::nullopt};
    TopLevelIDScanner scanner;
    scanner.feed(buffer_);
    buffer_.clear();
    scanned_ = 0;
    while (!ended_) {
        if (!fill()) {
            ended_ = true;
            break;
        }
        const auto newline = buffer_.find('\n');
        // A carriage return before the line feed is white space to the scanner.
        scanner.feed(std::string_view(buffer_).substr(0, newline));
        if (newline != std::string::npos) {
            buffer_.erase(0, newline + 1);
            break;
        }
        buffer_.clear();
    }
    line.idText = scanner.idText();
    return line;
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
