#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmox {

// Framing of the helper socket: each message is a 4-byte big-endian payload length followed by
// the payload, one JSON object in UTF-8. A payload longer than helperFrameMaxPayload closes
// the connection.
inline constexpr std::size_t helperFrameHeaderBytes = 4;
inline constexpr std::size_t helperFrameMaxPayload = 64 * 1024;

// Header plus compact JSON text. Throws std::length_error when the text is longer than the
// cap, std::invalid_argument when it cannot be written (a string that is not valid UTF-8).
std::string encodeHelperFrame(const nlohmann::json& message);

// The message in one payload: a JSON object; no value for anything else (invalid UTF-8 or
// JSON, another JSON type, an empty payload).
std::optional<nlohmann::json> parseHelperMessage(std::string_view payload);

// Cuts a received byte stream into payloads. Once a header announces an oversized payload the
// decoder stays failed: the stream cannot be resynchronised and the connection must close.
// Not thread-safe; one per connection.
class HelperFrameDecoder {
public:
    enum class Status { frame, needMore, oversized };

    void append(std::string_view bytes);
    // Moves the next whole payload into `payload` (frame), or says that more bytes are needed
    // or that the stream failed.
    Status next(std::string& payload);

    bool failed() const { return failed_; }
    // Bytes of a frame not yet complete are buffered; at end of stream that is a truncated
    // frame.
    bool hasPartialFrame() const { return buffer_.size() > offset_; }

private:
    void compact();

    std::string buffer_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

}  // namespace pelmox
