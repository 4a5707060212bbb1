/*
 * Serves local socket clients from one thread built around poll(). A turn delivers finished
 * replies, accepts newcomers, moves bytes, then decodes buffered frames, hands requests to the
 * handler, flushes output and closes what is done or late. The connection table and request counts
 * belong to that thread alone and need no lock; other threads reach it through the mailbox, which
 * carries replies and the stop request. Clients that ask faster than they are answered are not
 * read further until their counts fall.
 */
#include "PelmoxHelper/HelperSocketListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace pelmox {
namespace {

// Limits accepting in one turn, so a burst of newcomers cannot keep open connections waiting; the
// rest stay in the backlog and make the next poll() return at once.
constexpr int maxAcceptsPerTurn = 16;
constexpr std::size_t maxLoggedTextBytes = 200;
// The longest one turn waits for a deadline that is far off.
constexpr std::int64_t maxPollWaitMs = 60'000;

std::size_t openDescriptorCount() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count > 0 ? count - 1 : 0;  // the iterator's own descriptor
}

// Errors of accept that mean "not now": the pending connection stays in the backlog.
bool isResourceShortage(int errorNumber) {
    return errorNumber == EMFILE || errorNumber == ENFILE || errorNumber == ENOBUFS || errorNumber == ENOMEM;
}

// Peer-supplied text (an unknown method name) can be long; the log gets its start.
std::string shortened(std::string_view text) {
    if (text.size() <= maxLoggedTextBytes) return std::string(text);
    return std::string(text.substr(0, maxLoggedTextBytes)) + "…";
}

// A reply that cannot be framed (a message past the size cap) still answers its request:
// data becomes "empty data", an error keeps its code with a fixed message.
std::string encodeReplyFrame(const HelperReply& reply) {
    try {
        return encodeHelperFrame(reply.toJson());
    } catch (const std::exception&) {
    }
    HelperReply fallback = reply;
    if (fallback.kind == HelperReplyKind::data) fallback.data = nullptr;
    if (fallback.error) fallback.error->message = "the reply could not be encoded";
    return encodeHelperFrame(fallback.toJson());
}

}  // namespace

// Replies travel from whatever thread answers to the listener thread through here; an eventfd
// wakes the listener's poll(). Posting never blocks.
class HelperSocketListener::Mailbox {
public:
    // Names the connection by id instead of by pointer: ids are not reused, so a reply that comes
    // after the close finds no entry and is dropped.
    struct Letter {
        std::uint64_t connection = 0;
        std::string frame;
    };

    Mailbox() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (wakeFd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    }
    ~Mailbox() { ::close(wakeFd_); }

    int wakeFd() const { return wakeFd_; }

    void post(Letter letter) {
        std::lock_guard lock(mutex_);
        // Reply callbacks share ownership of the mailbox and may run after the listener has
        // stopped; their letters are then discarded rather than piling up.
        if (closed_) return;
        letters_.push_back(std::move(letter));
        wake();
    }
    std::vector<Letter> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(letters_, {});
    }
    void requestStop() {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        wake();
    }
    bool stopRequested() const {
        std::lock_guard lock(mutex_);
        return stopRequested_;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        letters_.clear();
    }
    void drainWake() {
        std::uint64_t count = 0;
        // The first read resets the counter and the next one fails, which ends the loop. An
        // undrained counter would make every later poll() return at once.
        while (::read(wakeFd_, &count, sizeof count) > 0) {
        }
    }

private:
    void wake() {
        const std::uint64_t one = 1;
        // The write fails when the counter is at its maximum, but the eventfd is then readable
        // anyway and poll() still wakes.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }

    const int wakeFd_;
    mutable std::mutex mutex_;
    std::vector<Letter> letters_;
    bool stopRequested_ = false;
    bool closed_ = false;
};

HelperSocketListener::HelperSocketListener(HelperListeningSocket socket, HelperPeerCheck peerCheck,
                                           std::shared_ptr<HelperRequestHandler> handler, Options options)
    : socket_(std::move(socket)),
      path_(socket_->path()),
      peerCheck_(std::move(peerCheck)),
      handler_(std::move(handler)),
      options_(options),
      mailbox_(std::make_shared<Mailbox>()),
      connectionCap_(connectionCapFor(options.maxConnections)),
      scratch_(HelperConnection::readChunkBytes),
      refusals_(log_, options.refusalLog),
      connectionLines_(log_, options.connectionLog) {
    if (!handler_) throw std::invalid_argument("the listener needs a handler");
}

// Fits the configured maximum to the process's descriptor limit. With a limit of 256 and 56
// descriptors used or reserved, 200 remain: a maximum of 500 becomes 200, one of 100 stays 100.
// The result is at least 1, even with no room left.
std::size_t HelperSocketListener::connectionCapFor(std::size_t maxConnections) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::max<std::size_t>(maxConnections, 1);
    }
    const std::size_t used = openDescriptorCount() + reservedDescriptors;
    const std::size_t room = limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
    return std::max<std::size_t>(std::min(maxConnections, room), 1);
}

HelperSocketListener::~HelperSocketListener() { stop(); }

void HelperSocketListener::start() {
    if (thread_.joinable()) return;
    // stop() gives up the socket, so a stopped listener cannot be started again.
    if (!socket_) return;
    log_.notice("listening on {} (at most {} connections)", path_, connectionCap_);
    thread_ = std::thread([this] { run(); });
}

// Joins before closing the mailbox and the socket, since the loop uses both until it ends. May be
// repeated, and does no harm if start() never ran. Must not be called on the listener thread, from
// a handler callback for instance: a thread cannot join itself.
void HelperSocketListener::stop() {
    if (thread_.joinable()) {
        mailbox_->requestStop();
        thread_.join();
    }
    mailbox_->close();
    socket_.reset();
}

void HelperSocketListener::run() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (!mailbox_->stopRequested()) {
        const auto before = std::chrono::steady_clock::now();
        // A negative descriptor is skipped by poll: the backlog waits while we cannot take more.
        const int listening = accepting(before) ? socket_->fd() : -1;
        fds.assign({{mailbox_->wakeFd(), POLLIN, 0}, {listening, POLLIN, 0}});
        ids.clear();
        for (const auto& [id, connection] : connections_) {
            short events = 0;
            // A held-back connection is not polled for input: its bytes stay in the kernel, which
            // in time slows the peer down.
            if (readable(*connection) && !connection->inputEnded()) events |= POLLIN;
            if (connection->hasOutput()) events |= POLLOUT;
            fds.push_back({connection->fd(), events, 0});
            ids.push_back(id);
        }
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs(before));
        if (ready < 0 && errno != EINTR) {
            log_.fault("poll failed: {}; no longer serving", std::strerror(errno));
            break;
        }
        if (ready < 0) continue;
        // Drained before the letters are taken: one posted in between leaves the eventfd ready for
        // the next turn. In the other order its wake-up could be swallowed while the letter waits.
        if (fds[0].revents != 0) mailbox_->drainWake();
        deliverReplies();
        const auto now = std::chrono::steady_clock::now();
        if ((fds[1].revents & POLLIN) != 0) acceptPending(now);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto found = connections_.find(ids[i]);
            if (found != connections_.end() && fds[i + 2].revents != 0) serve(*found->second, fds[i + 2].revents);
        }

        // Collected anew to include connections accepted this turn, and as a copy because
        // finishTurn() may erase entries from the map.
        ids.clear();
        for (const auto& [id, connection] : connections_) ids.push_back(id);
        for (const std::uint64_t id : ids) finishTurn(id, now);
        refusals_.flushIfDue(now);
        connectionLines_.flushIfDue(now);
    }
    closeAll();
    refusals_.flush();
    connectionLines_.flush();
}

// Whether to take new connections this turn; logs the change into and out of a pause once.
bool HelperSocketListener::accepting(MonotonicTime now) {
    if (acceptPausedUntil_ && now < *acceptPausedUntil_) return false;
    // An expired pause must be cleared here: pollTimeoutMs() would otherwise see a past deadline
    // and return 0 on each turn.
    acceptPausedUntil_.reset();
    if (connections_.size() >= connectionCap_) {
        if (!std::exchange(atCapLogged_, true)) {
            log_.error("{} connections open, the most this daemon takes — accepting again once one closes",
                       connections_.size());
        }
        return false;
    }
    if (std::exchange(atCapLogged_, false)) log_.notice("below the connection cap — accepting again");
    return true;
}

void HelperSocketListener::finishTurn(std::uint64_t id, MonotonicTime now) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    HelperConnection& connection = *found->second;
    // Frames may wait in the buffer while the connection was held back; a reply may free it.
    if (!processFrames(connection)) return;
    // Tried at once, so replies queued in this turn need not wait for poll() to report the socket
    // writable.
    if (!connection.flush()) return closeConnection(id, "send failed");
    // After the peer's end of input: every request received is answered, then we close.
    if (connection.inputEnded() && connection.outstanding == 0 && !connection.hasOutput()) {
        return closeConnection(id, "closed by peer");
    }
    connection.updateDeadlines(now, options_.ioTimeout);
    if (connection.deadlinePassed(now)) closeConnection(id, "timed out");
}

void HelperSocketListener::deliverReplies() {
    for (auto& letter : mailbox_->take()) {
        const auto found = connections_.find(letter.connection);
        // The share this reply held in its client's count was already returned by
        // closeConnection().
        if (found == connections_.end()) continue;
        HelperConnection& connection = *found->second;
        if (connection.outstanding > 0) {
            --connection.outstanding;
            --clientOutstanding(connection);
        }
        connection.queueOutput(letter.frame);
    }
}

void HelperSocketListener::acceptPending(MonotonicTime now) {
    for (int accepted = 0; accepted < maxAcceptsPerTurn && connections_.size() < connectionCap_; ++accepted) {
        const int fd = ::accept4(socket_->fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            if (std::exchange(acceptFailureLogged_, false)) log_.notice("accepting connections again");
            admit(fd, now);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) acceptFailed(errno, now);
        return;
    }
}

// The listening socket stays ready while accept fails, so retrying at once would spin: accepting
// pauses, and a run of failures is logged once.
void HelperSocketListener::acceptFailed(int errorNumber, MonotonicTime now) {
    acceptPausedUntil_ = now + options_.acceptBackoff;
    if (std::exchange(acceptFailureLogged_, true)) return;
    const char* kind = isResourceShortage(errorNumber) ? "" : " (unexpected)";
    log_.error("accept failed{}: {} — pausing accepts for {} ms at a time until it succeeds", kind,
               std::strerror(errorNumber), options_.acceptBackoff.count());
}

void HelperSocketListener::admit(int fd, MonotonicTime now) {
    const auto peer = readHelperPeer(fd);
    if (!peer) {
        refusals_.line(now, "refusing connection (peer credentials unreadable)");
        ::close(fd);
        return;
    }
    if (const auto refusal = peerCheck_.refusal(*peer)) {
        refusals_.line(now, "refusing connection pid=" + std::to_string(peer->pid) + " uid=" + std::to_string(peer->uid) + ": " +
                                   shortened(*refusal));
        ::close(fd);
        return;
    }
    // Refused peers have returned by now, so the handler counts only those entered here, and
    // closeConnection() later matches each with one disconnect.
    const std::uint64_t id = nextConnectionID_++;
    connections_.emplace(id, std::make_unique<HelperConnection>(fd, id, *peer));
    connectionLines_.line(now, "accepted connection pid=" + std::to_string(peer->pid) +
                                   " uid=" + std::to_string(peer->uid) + " exe=" + peer->executable.string());
    handler_->clientDidConnect();
}

void HelperSocketListener::serve(HelperConnection& connection, short events) {
    const std::uint64_t id = connection.id();
    if ((events & (POLLERR | POLLNVAL)) != 0) return closeConnection(id, "socket error");
    if ((events & POLLOUT) != 0 && !connection.flush()) return closeConnection(id, "send failed");
    if ((events & (POLLIN | POLLHUP)) == 0) return;
    // Hung up while we are not reading: nothing more can arrive or be sent.
    if (!readable(connection) || connection.inputEnded()) return closeConnection(id, "peer hung up");
    if (connection.receive(scratch_) == HelperConnection::Received::failed) closeConnection(id, "receive failed");
}

// Decodes and dispatches until the input runs short or a limit is reached. False means the
// connection was closed and destroyed, so the caller must not touch its reference again.
bool HelperSocketListener::processFrames(HelperConnection& connection) {
    std::string payload;
    // Checked anew for each frame, since dispatch() raises the counts. With a limit of 4 requests
    // and 6 valid frames buffered, the last two wait until replies are delivered.
    while (readable(connection)) {
        const auto status = connection.nextPayload(payload);
        if (status == HelperFrameDecoder::Status::needMore) break;
        if (status == HelperFrameDecoder::Status::oversized) {
            closeConnection(connection.id(), "frame over the size limit");
            return false;
        }
        const auto message = parseHelperMessage(payload);
        if (!message) {
            closeConnection(connection.id(), "payload is not a JSON object");
            return false;
        }
        try {
            dispatch(connection, decodeHelperRequest(*message));
        } catch (const HelperRequestError& error) {
            // Without an id no answer can be matched to the request, so the connection ends; with
            // one, only this request is rejected and decoding goes on.
            if (!error.id) {
                closeConnection(connection.id(), "request without a usable id");
                return false;
            }
            log_.notice("request {} from pid={} refused: {}", *error.id, connection.peer().pid,
                        shortened(error.what()));
            // Queued directly, without touching the request counts, because the listener thread
            // itself answers. The output limit in readable() still holds back a peer that sends
            // bad requests and does not read the answers.
            connection.queueOutput(encodeReplyFrame(HelperReply::rejected(error)));
        }
    }
    return true;
}

void HelperSocketListener::dispatch(HelperConnection& connection, const HelperRequest& request) {
    // A request without a reply is not counted: no letter would come to lower the count, and the
    // slot would stay taken until the connection closed.
    if (helperMethodInfo(request.method).reply != HelperReplyKind::none) {
        ++connection.outstanding;
        ++clientOutstanding(connection);
    }
    const std::uint64_t connectionID = connection.id();
    // Captures the mailbox and the id, not the connection or the listener, since the reply may
    // come from another thread after both are gone. Encoding happens on the answering thread.
    handler_->handle(request, connection.peer(), [mailbox = mailbox_, connectionID](HelperReply reply) {
        mailbox->post({connectionID, encodeReplyFrame(reply)});
    });
}

// The second limit spans all connections of one uid: at 8 per client, two connections with 5 and 3
// open requests are both held back, so opening more connections gains nothing.
bool HelperSocketListener::readable(const HelperConnection& connection) const {
    const auto client = outstandingByClient_.find(connection.peer().uid);
    const std::size_t ofClient = client == outstandingByClient_.end() ? 0 : client->second;
    return connection.outstanding < options_.maxOutstandingRequests && ofClient < options_.maxOutstandingPerClient &&
           connection.bufferedOutputBytes() < options_.maxBufferedOutput;
}

// A client is a user id: the uid list is what admission trusts.
std::size_t& HelperSocketListener::clientOutstanding(const HelperConnection& connection) {
    return outstandingByClient_[connection.peer().uid];
}

int HelperSocketListener::pollTimeoutMs(MonotonicTime now) const {
    std::optional<MonotonicTime> nearest = refusals_.nextFlush();
    const auto consider = [&nearest](std::optional<MonotonicTime> deadline) {
        if (deadline && (!nearest || *deadline < *nearest)) nearest = deadline;
    };
    consider(connectionLines_.nextFlush());
    consider(acceptPausedUntil_);
    for (const auto& [id, connection] : connections_) consider(connection->nextDeadline());
    // Nothing is timed, so poll() waits without limit; replies and stop requests still end the
    // wait through the eventfd.
    if (!nearest) return -1;
    if (*nearest <= now) return 0;
    // Rounded up: 2.3 ms left becomes 3. Rounding down would wake poll() too early and repeat with
    // 0 until the deadline came. A longer wait is cut to 60,000 ms and simply resumed next turn.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*nearest - now);
    return static_cast<int>(std::min<std::int64_t>(wait.count(), maxPollWaitMs));
}

void HelperSocketListener::closeConnection(std::uint64_t id, const char* why) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    const HelperConnection& connection = *found->second;
    connectionLines_.line(std::chrono::steady_clock::now(),
                          "connection closed pid=" + std::to_string(connection.peer().pid) + " (" + why + ")");
    // Replies still owed to it will be dropped; they no longer hold its client back.
    std::size_t& ofClient = clientOutstanding(connection);
    // A client with 7 open requests that loses a connection with 3 keeps 4.
    ofClient -= std::min(ofClient, connection.outstanding);
    if (ofClient == 0) outstandingByClient_.erase(connection.peer().uid);
    // Erased only after the last use of the connection reference, which points into this entry.
    connections_.erase(found);
    handler_->clientDidDisconnect();
}

void HelperSocketListener::closeAll() {
    while (!connections_.empty()) closeConnection(connections_.begin()->first, "listener stopped");
}

}  // namespace pelmox
