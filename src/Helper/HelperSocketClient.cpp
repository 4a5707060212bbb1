/*
 * Connects to a Unix stream socket, checks which uid is on the other end, and then exchanges
 * framed JSON messages with it. The descriptor is non-blocking, so waits for readiness go through
 * waitFor, which polls until an absolute deadline that the calling operation fixed at its start. A
 * call encodes and sends the request, then takes messages from the receiving side until one
 * carries the request's id. Received bytes collect in one decoder that lives as long as the
 * client, so data read beyond one frame is kept for the next receive.
 */
#include "Helper/HelperSocketClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace pelmox {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The number is a parameter because a connect that completes later reports its error through
// SO_ERROR, not through errno.
[[noreturn]] void failSystem(const std::string& what, int errorNumber) {
    throw HelperClientError(what + ": " + std::strerror(errorNumber));
}

// Rounds up so that poll is not called with 0 while a fraction of a millisecond is left, which
// would make waitFor spin: 0.3 ms left gives 1. A deadline already passed gives 0, a poll that
// only looks. The cap keeps the value within int; waitFor loops, so longer timeouts are waited out
// in slices.
int remainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

}  // namespace

HelperSocketClient::HelperSocketClient(const std::filesystem::path& socketPath, Options options)
    : options_(std::move(options)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) failSystem("socket", errno);
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here before the exception goes on.
    try {
        connectTo(socketPath);
        // Must follow connectTo: the peer's credentials exist only on a connected socket.
        checkDaemonIdentity();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

HelperSocketClient::~HelperSocketClient() { ::close(fd_); }

void HelperSocketClient::connectTo(const std::filesystem::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero, which the zeroed struct supplies. With the
    // 108-byte sun_path of Linux, a path of 107 bytes fits and one of 108 is refused.
    if (socketPath.native().size() >= sizeof address.sun_path) {
        throw HelperClientError("socket path " + socketPath.string() + " is too long");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
    const auto deadline = SteadyClock::now() + options_.timeout;
    for (;;) {
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS) break;
        // A full backlog: the daemon is busy accepting; try again until the deadline.
        if (errno != EAGAIN) failSystem("cannot connect to " + socketPath.string(), errno);
        // The deadline is tested only after a failed attempt, so even a zero timeout gets one try.
        if (SteadyClock::now() >= deadline) throw HelperClientError("timed out connecting to " + socketPath.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached only after EINPROGRESS. The socket becomes writable when the attempt has ended,
    // whether it succeeded or failed, so SO_ERROR has to be read afterwards to learn which.
    waitFor(POLLOUT, deadline, "connecting");
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) failSystem("getsockopt", errno);
    if (error != 0) failSystem("cannot connect to " + socketPath.string(), error);
}

// The kernel supplies the credentials, so the peer cannot state them itself. An empty list of
// trusted uids refuses every daemon. The pid and uid are stored only once the uid has been
// accepted.
void HelperSocketClient::checkDaemonIdentity() {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        failSystem("cannot read the daemon's credentials", errno);
    }
    const auto& trusted = options_.trustedDaemonUids;
    if (std::find(trusted.begin(), trusted.end(), credentials.uid) == trusted.end()) {
        throw HelperClientError("the process on the helper socket runs as uid " + std::to_string(credentials.uid) +
                                ", which is not trusted");
    }
    daemonPID_ = credentials.pid;
    daemonUID_ = credentials.uid;
}

// The deadline is a point in time, so retrying after a signal does not lengthen the wait. A
// positive result may also mean an error or hang-up on the socket; the caller's next system call
// then reports it.
void HelperSocketClient::waitFor(short events, SteadyClock::time_point deadline, const char* what) {
    for (;;) {
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) failSystem(std::string("poll while ") + what, errno);
        // Poll can return 0 before the deadline because remainingMs caps one wait: a 150-second
        // timeout polls for 60, 60 and 30 seconds.
        if (ready == 0 && SteadyClock::now() >= deadline) throw HelperClientError(std::string("timed out ") + what);
    }
}

// One deadline covers the whole buffer, however many partial sends it takes. If the kernel accepts
// 4 of 10 bytes, the view shrinks to the remaining 6. Empty input returns without a system call.
void HelperSocketClient::sendBytes(std::string_view bytes) {
    const auto deadline = SteadyClock::now() + options_.timeout;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE
        // would by default end the process.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitFor(POLLOUT, deadline, "sending");
            continue;
        }
        failSystem("cannot send to the helper", errno);
    }
}

void HelperSocketClient::send(const HelperRequest& request) { sendBytes(encodeHelperFrame(request.toJson())); }

// The daemon reads end of stream after this, and a later send on this client fails.
void HelperSocketClient::finishSending() {
    if (::shutdown(fd_, SHUT_WR) != 0) throw HelperClientError(std::string("shutdown: ") + std::strerror(errno));
}

std::optional<nlohmann::json> HelperSocketClient::receiveMessage() {
    const auto deadline = SteadyClock::now() + options_.timeout;
    std::array<char, 16 * 1024> buffer{};
    for (;;) {
        std::string payload;
        // The decoder is asked before the socket because one recv may have delivered several
        // frames. Polling first could time out with a complete message already in memory.
        const auto status = decoder_.next(payload);
        if (status == HelperFrameDecoder::Status::oversized) throw HelperClientError("the helper sent an oversized frame");
        if (status == HelperFrameDecoder::Status::frame) {
            auto message = parseHelperMessage(payload);
            if (!message) throw HelperClientError("the helper sent a payload that is not a JSON object");
            return message;
        }
        waitFor(POLLIN, deadline, "waiting for the helper's reply");
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            decoder_.append(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            // End of stream and hard receive errors, such as a reset connection, both come out as
            // no value; call turns that into an exception.
            return std::nullopt;
        }
    }
}

HelperReply HelperSocketClient::call(const HelperRequest& request) {
    const HelperMethodInfo& info = helperMethodInfo(request.method);
    // Checked before sending, so a method without a reply fails here with nothing written to the
    // socket.
    if (info.reply == HelperReplyKind::none) throw HelperClientError(std::string(info.name) + " has no reply");
    send(request);
    for (;;) {
        const auto message = receiveMessage();
        if (!message) throw HelperClientError("the helper closed the connection");
        // A reply to an earlier request may still be in the stream. Skipping it goes back to
        // receiveMessage, which starts a new timeout.
        if (helperReplyID(*message) != request.id) continue;
        try {
            return decodeHelperReply(*message, request.method);
        } catch (const std::invalid_argument& error) {
            throw HelperClientError(std::string("undecodable reply to ") + std::string(info.name) + ": " + error.what());
        }
    }
}

}  // namespace pelmox
