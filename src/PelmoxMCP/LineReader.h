#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pelmox {

// One line of input, without its terminator.
struct InputLine {
    std::string text;
    bool cut = false;  // longer than the reader's limit: `text` holds only its start
    // Of a cut line: the JSON text of its top-level "id" member, found in the whole line as it
    // was read away (TopLevelIDScanner::idText).
    std::optional<std::string> idText;
};

// Splits what arrives on a file descriptor into lines. A line ends at a line feed; a carriage
// return right before it is removed too. A last line without a line feed is still a line. Read
// errors count as the end of input. A line longer than `maxLineBytes` keeps only its first
// `maxLineBytes` bytes; the rest is read and dropped, so memory stays bounded whatever arrives,
// and only its id is looked for on the way.
// Does not own the descriptor.
class LineReader {
public:
    LineReader(int fd, std::size_t maxLineBytes) : fd_(fd), maxLineBytes_(maxLineBytes) {}

    // The next line, or no value at the end of input. Blocks.
    std::optional<InputLine> next();

private:
    bool fill();  // false at end of input
    InputLine cutLine();
    // A line of `length` bytes at the start of the buffer, cut when it is over the limit.
    InputLine lineOf(std::size_t length) const;

    int fd_;
    std::size_t maxLineBytes_;
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of buffer_ already known to hold no line feed
    bool ended_ = false;
};

}  // namespace pelmox
