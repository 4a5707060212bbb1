#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Helper/HelperFrame.h"
#include "PelmoxHelper/HelperPeerCheck.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One admitted client connection of the listener: its non-blocking socket, the bytes received
// but not yet cut into frames, the reply bytes not yet sent, and the deadlines that keep a
// slow peer from holding anything. Owns the descriptor. Used only on the listener thread.
class HelperConnection {
public:
    // What one recv() brings per turn: a whole largest frame, so fast peers need few turns.
    static constexpr std::size_t readChunkBytes = helperFrameHeaderBytes + helperFrameMaxPayload;

    HelperConnection(int fd, std::uint64_t id, HelperPeer peer);
    ~HelperConnection();
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;

    int fd() const { return fd_; }
    std::uint64_t id() const { return id_; }
    const HelperPeer& peer() const { return peer_; }

    enum class Received { data, nothing, endOfInput, failed };
    // One recv() into `scratch` (readChunkBytes long), kept for framing. At the end of the
    // peer's input the connection remembers it (inputEnded()): nothing more is read, and what
    // was received before is still answered.
    Received receive(std::vector<char>& scratch);
    bool inputEnded() const { return inputEnded_; }
    // The next whole payload, as HelperFrameDecoder::next.
    HelperFrameDecoder::Status nextPayload(std::string& payload) { return decoder_.next(payload); }

    void queueOutput(const std::string& frame) { output_ += frame; }
    // Sends what the socket takes now. False when the socket failed.
    bool flush();
    bool hasOutput() const { return !output_.empty(); }
    std::size_t bufferedOutputBytes() const { return output_.size(); }

    // Requests handed to the handler whose reply has not come back yet.
    std::size_t outstanding = 0;

    // Starts or clears the deadlines after a turn: a frame that has begun must be complete,
    // and queued replies must be taken, within `timeout` of when they began.
    // A frame cut short by the end of the input is dropped and has no deadline.
    void updateDeadlines(MonotonicTime now, Duration timeout);
    bool deadlinePassed(MonotonicTime now) const;
    std::optional<MonotonicTime> nextDeadline() const;

private:
    int fd_;
    std::uint64_t id_;
    HelperPeer peer_;
    HelperFrameDecoder decoder_;
    bool inputEnded_ = false;
    std::string output_;
    std::optional<MonotonicTime> frameDeadline_;
    std::optional<MonotonicTime> writeDeadline_;
};

}  // namespace pelmox
