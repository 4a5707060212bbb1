/*
 * Moves bytes between one socket and two buffers: received bytes go to the frame decoder, and
 * replies wait in a string until the socket takes them. Reading relies on the descriptor being
 * non-blocking, as recv() gets no flag for it. updateDeadlines() has to follow the reads and
 * writes of a turn, because the deadline queries only look at what it stored.
 */
#include "PelmoxHelper/HelperConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelmox {

HelperConnection::HelperConnection(int fd, std::uint64_t id, HelperPeer peer)
    : fd_(fd), id_(id), peer_(std::move(peer)) {}

HelperConnection::~HelperConnection() { ::close(fd_); }

HelperConnection::Received HelperConnection::receive(std::vector<char>& buffer) {
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            decoder_.append(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            return Received::data;
        }
        if (got == 0) {
            inputEnded_ = true;
            return Received::endOfInput;
        }
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::nothing : Received::failed;
    }
}

bool HelperConnection::flush() {
    while (!output_.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t sent = ::send(fd_, output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // A short send keeps the rest: of 100 queued bytes with 60 taken, 40 stay for the next
            // pass.
            output_.erase(0, static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        // A full socket is no failure: the result is true with output still queued.
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

void HelperConnection::updateDeadlines(MonotonicTime now, Duration timeout) {
    if (inputEnded_ || !decoder_.hasPartialFrame()) {
        frameDeadline_.reset();
    } else if (!frameDeadline_) {
        // A running deadline is not moved, so trickled bytes gain no time: with a 5 s timeout, a
        // frame begun at 10 s is due at 15 s even if more arrives at 14 s.
        frameDeadline_ = now + timeout;
    }
    if (output_.empty()) {
        writeDeadline_.reset();
    } else if (!writeDeadline_) {
        writeDeadline_ = now + timeout;
    }
}

bool HelperConnection::deadlinePassed(MonotonicTime now) const {
    return (frameDeadline_ && now >= *frameDeadline_) || (writeDeadline_ && now >= *writeDeadline_);
}

std::optional<MonotonicTime> HelperConnection::nextDeadline() const {
    if (frameDeadline_ && writeDeadline_) return std::min(*frameDeadline_, *writeDeadline_);
    return frameDeadline_ ? frameDeadline_ : writeDeadline_;
}

}  // namespace pelmox
