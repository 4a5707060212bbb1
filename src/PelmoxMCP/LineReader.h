#pragma once

#include <optional>
#include <string>

namespace pelmox {

// Splits what arrives on a file descriptor into lines. A line ends at a line feed; a carriage
// return right before it is removed too. A last line without a line feed is still a line. Read
// errors count as the end of input. Does not own the descriptor.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line without its terminator, or no value at the end of input. Blocks.
    std::optional<std::string> next();

private:
    bool fill();  // false at end of input

    int fd_;
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of buffer_ already known to hold no line feed
    bool ended_ = false;
};

}  // namespace pelmox
