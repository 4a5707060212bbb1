#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelmox {

// Reads one HTTP/1.x reply from bytes fed as they arrive. The body is delimited by
// "Content-Length", by chunked transfer coding, or by the end of the connection; interim 1xx
// replies are skipped. Not thread-safe; one parser per reply.
class HttpResponseParser {
public:
    enum class State { needMore, complete, malformed };

    // Adds received bytes. Once the state is complete or malformed, further bytes are ignored.
    State feed(std::string_view bytes);

    // The peer closed the connection: completes a body delimited by the close, and turns any
    // other unfinished reply into malformed.
    State finish();

    State state() const { return state_; }
    int status() const { return status_; }        // valid once complete
    const std::string& body() const { return body_; }  // raw bytes, valid once complete

private:
    enum class Phase { head, fixedBody, chunkSize, chunkData, chunkDataEnd, trailers, untilClose };

    State step();
    State parseHead();
    State parseFixedBody();
    State parseChunkSize();
    State parseChunkData();
    State parseChunkDataEnd();
    State parseTrailers();
    bool takeLine(std::string& line);  // one CRLF-ended line from the buffer, without the CRLF

    State state_ = State::needMore;
    Phase phase_ = Phase::head;
    std::string buffer_;
    std::string body_;
    int status_ = 0;
    std::uint64_t remaining_ = 0;  // bytes left of the fixed body or the current chunk
};

}  // namespace pelmox
