/*
 * Decodes an HTTP reply incrementally, so the bytes may be split at any point. feed appends to
 * buffer_ and runs step, which calls the parser of the current phase; each removes what it has
 * understood from buffer_ and may choose the next phase. The head decides how the body ends, and
 * body bytes move to body_ as they come. finish must be called when the connection closes, since a
 * reply without a declared length completes only then.
 */
#include "PelmoxMCP/HttpResponseParser.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace pelmox {
namespace {

// Upper bound for lengths and chunk sizes. A value within it times 16 plus 15 still fits in 64
// bits, so parseNumber can test after each digit without wrapping.
constexpr std::uint64_t kMaxLength = std::uint64_t{1} << 48;

std::string lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimOws(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Takes digits only: a sign, an inner space or an empty text gives no value. In base 16, "1A"
// becomes 1, then 1 * 16 + 10 = 26.
std::optional<std::uint64_t> parseNumber(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > kMaxLength) return std::nullopt;
    }
    return value;
}

// "HTTP/1.1 200 OK" → 200.
std::optional<int> parseStatusLine(std::string_view line) {
    if (line.substr(0, 5) != "HTTP/") return std::nullopt;
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
    const std::string_view code = line.substr(space + 1, 3);
    // The code must be exactly three digits: "HTTP/1.1 200" passes without a reason phrase, while
    // "HTTP/1.1 2000" is refused here.
    if (line.size() > space + 4 && line[space + 4] != ' ') return std::nullopt;
    const auto value = parseNumber(code, 10);
    if (!value || *value < 100) return std::nullopt;
    return static_cast<int>(*value);
}

struct Head {
    int status = 0;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    bool hasTransferEncoding = false;
};

// Status line and header fields, the blank line already removed.
std::optional<Head> parseHeadLines(const std::vector<std::string_view>& lines) {
    if (lines.empty()) return std::nullopt;
    Head head;
    const auto status = parseStatusLine(lines.front());
    if (!status) return std::nullopt;
    head.status = *status;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        const std::string name = lowercase(lines[i].substr(0, colon));
        const std::string_view value = trimOws(lines[i].substr(colon + 1));
        if (name == "content-length") {
            const auto length = parseNumber(value, 10);
            // A repeated length is accepted only when it is the same number, as two different ones
            // would leave the end of the body ambiguous.
            if (!length || (head.contentLength && *head.contentLength != *length)) return std::nullopt;
            head.contentLength = length;
        } else if (name == "transfer-encoding") {
            head.hasTransferEncoding = true;
            const std::string coding = lowercase(value);
            // Only the end of the value counts: "gzip, chunked" is chunked, "chunked, gzip" is
            // not. A later field of this name replaces the result of an earlier one.
            head.chunked = coding.size() >= 7 && coding.compare(coding.size() - 7, 7, "chunked") == 0;
        }
    }
    return head;
}

// The pieces are views into text, which must stay unchanged while they are used. An empty text
// gives one empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

HttpResponseParser::State HttpResponseParser::feed(std::string_view bytes) {
    if (state_ != State::needMore) return state_;
    buffer_.append(bytes);
    state_ = step();
    return state_;
}

HttpResponseParser::State HttpResponseParser::finish() {
    if (state_ != State::needMore) return state_;
    // A close in any other phase cuts the reply short, for example after 4 bytes of a
    // "Content-Length: 10" body.
    state_ = phase_ == Phase::untilClose ? State::complete : State::malformed;
    return state_;
}

HttpResponseParser::State HttpResponseParser::step() {
    // Each phase consumes what it can and hands over to the next until nothing moves.
    for (;;) {
        const std::size_t sizeBefore = buffer_.size();
        const Phase phaseBefore = phase_;
        State state = State::needMore;
        switch (phase_) {
            case Phase::head: state = parseHead(); break;
            case Phase::fixedBody: state = parseFixedBody(); break;
            case Phase::chunkSize: state = parseChunkSize(); break;
            case Phase::chunkData: state = parseChunkData(); break;
            case Phase::chunkDataEnd: state = parseChunkDataEnd(); break;
            case Phase::trailers: state = parseTrailers(); break;
            case Phase::untilClose:
                body_.append(buffer_);
                buffer_.clear();
                break;
        }
        if (state != State::needMore) return state;
        // A change of phase or a shorter buffer counts as progress. After an interim reply the
        // phase is still head, but the buffer has shrunk, so a final reply that came in the same
        // bytes is parsed at once.
        if (buffer_.size() == sizeBefore && phase_ == phaseBefore) return State::needMore;
    }
}

// Leaves the buffer untouched until the whole CRLF is there, so a line split between two feeds is
// found again later.
bool HttpResponseParser::takeLine(std::string& line) {
    const auto end = buffer_.find("\r\n");
    if (end == std::string::npos) return false;
    line = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return true;
}

HttpResponseParser::State HttpResponseParser::parseHead() {
    const auto end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return State::needMore;
    const auto head = parseHeadLines(splitLines(std::string_view(buffer_).substr(0, end)));
    if (!head) return State::malformed;
    // The erase has to follow parseHeadLines, whose lines are views into buffer_; the Head it
    // returns holds only copied values.
    buffer_.erase(0, end + 4);
    status_ = head->status;
    if (status_ < 200) return State::needMore;  // interim reply; the real one follows
    // These statuses never carry a body, whatever length the head gives.
    if (status_ == 204 || status_ == 304) return State::complete;
    // Transfer-Encoding takes precedence over Content-Length. With another final coding, or with
    // neither field, only the close marks the end.
    if (head->chunked) {
        phase_ = Phase::chunkSize;
    } else if (head->hasTransferEncoding || !head->contentLength) {
        phase_ = Phase::untilClose;
    } else {
        remaining_ = *head->contentLength;
        phase_ = Phase::fixedBody;
        if (remaining_ == 0) return State::complete;
    }
    return State::needMore;
}

HttpResponseParser::State HttpResponseParser::parseFixedBody() {
    // The minimum is taken in 64 bits and is at most buffer_.size(), so the cast loses nothing.
    // Bytes beyond the body stay in buffer_ and never reach body_.
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
    body_.append(buffer_, 0, take);
    buffer_.erase(0, take);
    remaining_ -= take;
    return remaining_ == 0 ? State::complete : State::needMore;
}

HttpResponseParser::State HttpResponseParser::parseChunkSize() {
    std::string line;
    if (!takeLine(line)) return State::needMore;
    const auto extension = line.find(';');
    // Without an extension, npos makes substr take the whole line. "1A;x=y" gives 26.
    const auto size = parseNumber(trimOws(std::string_view(line).substr(0, extension)), 16);
    if (!size) return State::malformed;
    remaining_ = *size;
    // A size of zero marks the last chunk; only the trailer section follows it.
    phase_ = remaining_ == 0 ? Phase::trailers : Phase::chunkData;
    return State::needMore;
}

HttpResponseParser::State HttpResponseParser::parseChunkData() {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
    body_.append(buffer_, 0, take);
    buffer_.erase(0, take);
    remaining_ -= take;
    // With size 5 and "hel" received, remaining_ is 2 and the phase stays; the next two bytes
    // finish the chunk.
    if (remaining_ == 0) phase_ = Phase::chunkDataEnd;
    return State::needMore;
}

HttpResponseParser::State HttpResponseParser::parseChunkDataEnd() {
    // The CRLF may arrive one byte at a time. Other bytes here mean that the chunk does not match
    // its announced size.
    if (buffer_.size() < 2) return State::needMore;
    if (buffer_.compare(0, 2, "\r\n") != 0) return State::malformed;
    buffer_.erase(0, 2);
    phase_ = Phase::chunkSize;
    return State::needMore;
}

HttpResponseParser::State HttpResponseParser::parseTrailers() {
    std::string line;
    // Trailer fields are dropped unread; the empty line after them, or directly after the zero
    // chunk, completes the reply.
    while (takeLine(line)) {
        if (line.empty()) return State::complete;
    }
    return State::needMore;
}

}  // namespace pelmox
