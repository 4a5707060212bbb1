#include "PelmoxHelper/HelperSocketListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace pelmox {
namespace {

constexpr int maxAcceptsPerTurn = 16;
constexpr std::size_t maxLoggedTextBytes = 200;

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
        while (::read(wakeFd_, &count, sizeof count) > 0) {
        }
    }

private:
    void wake() {
        const std::uint64_t one = 1;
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
      scratch_(HelperConnection::readChunkBytes) {
    if (!handler_) throw std::invalid_argument("the listener needs a handler");
}

HelperSocketListener::~HelperSocketListener() { stop(); }

void HelperSocketListener::start() {
    if (thread_.joinable()) return;
    if (!socket_) return;
    log_.notice("listening on {}", path_);
    thread_ = std::thread([this] { run(); });
}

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
        fds.assign({{mailbox_->wakeFd(), POLLIN, 0}, {socket_->fd(), POLLIN, 0}});
        ids.clear();
        for (const auto& [id, connection] : connections_) {
            short events = 0;
            if (readable(*connection)) events |= POLLIN;
            if (connection->hasOutput()) events |= POLLOUT;
            fds.push_back({connection->fd(), events, 0});
            ids.push_back(id);
        }
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs(std::chrono::steady_clock::now()));
        if (ready < 0 && errno != EINTR) {
            log_.fault("poll failed: {}; no longer serving", std::strerror(errno));
            break;
        }
        if (ready < 0) continue;
        if (fds[0].revents != 0) mailbox_->drainWake();
        deliverReplies();
        if ((fds[1].revents & POLLIN) != 0) acceptPending();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto found = connections_.find(ids[i]);
            if (found != connections_.end() && fds[i + 2].revents != 0) serve(*found->second, fds[i + 2].revents);
        }

        const auto now = std::chrono::steady_clock::now();
        ids.clear();
        for (const auto& [id, connection] : connections_) ids.push_back(id);
        for (const std::uint64_t id : ids) finishTurn(id, now);
    }
    closeAll();
}

void HelperSocketListener::finishTurn(std::uint64_t id, MonotonicTime now) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    HelperConnection& connection = *found->second;
    // Frames may wait in the buffer while the connection was held back; a reply may free it.
    if (!processFrames(connection)) return;
    if (!connection.flush()) return closeConnection(id, "send failed");
    connection.updateDeadlines(now, options_.ioTimeout);
    if (connection.deadlinePassed(now)) closeConnection(id, "timed out");
}

void HelperSocketListener::deliverReplies() {
    for (auto& letter : mailbox_->take()) {
        const auto found = connections_.find(letter.connection);
        if (found == connections_.end()) continue;
        HelperConnection& connection = *found->second;
        if (connection.outstanding > 0) --connection.outstanding;
        connection.queueOutput(letter.frame);
    }
}

void HelperSocketListener::acceptPending() {
    for (int accepted = 0; accepted < maxAcceptsPerTurn; ++accepted) {
        const int fd = ::accept4(socket_->fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            admit(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) log_.error("accept failed: {}", std::strerror(errno));
        return;
    }
}

void HelperSocketListener::admit(int fd) {
    const auto peer = readHelperPeer(fd);
    if (!peer) {
        log_.error("refusing connection: peer credentials unreadable");
        ::close(fd);
        return;
    }
    if (const auto refusal = peerCheck_.refusal(*peer)) {
        log_.error("refusing connection pid={} uid={}: {}", peer->pid, peer->uid, *refusal);
        ::close(fd);
        return;
    }
    const std::uint64_t id = nextConnectionID_++;
    connections_.emplace(id, std::make_unique<HelperConnection>(fd, id, *peer));
    log_.notice("accepted connection pid={} uid={} exe={}", peer->pid, peer->uid, peer->executable);
    handler_->clientDidConnect();
}

void HelperSocketListener::serve(HelperConnection& connection, short events) {
    const std::uint64_t id = connection.id();
    if ((events & (POLLERR | POLLNVAL)) != 0) return closeConnection(id, "socket error");
    if ((events & POLLOUT) != 0 && !connection.flush()) return closeConnection(id, "send failed");
    if ((events & (POLLIN | POLLHUP)) == 0) return;
    // Hung up while we are not reading: nothing more can arrive or be sent.
    if (!readable(connection)) return closeConnection(id, "peer hung up");
    if (!connection.receive(scratch_)) closeConnection(id, "closed by peer");
}

bool HelperSocketListener::processFrames(HelperConnection& connection) {
    std::string payload;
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
            if (!error.id) {
                closeConnection(connection.id(), "request without a usable id");
                return false;
            }
            log_.notice("request {} from pid={} refused: {}", *error.id, connection.peer().pid,
                        shortened(error.what()));
            connection.queueOutput(encodeReplyFrame(HelperReply::rejected(error)));
        }
    }
    return true;
}

void HelperSocketListener::dispatch(HelperConnection& connection, const HelperRequest& request) {
    if (helperMethodInfo(request.method).reply != HelperReplyKind::none) ++connection.outstanding;
    const std::uint64_t connectionID = connection.id();
    handler_->handle(request, connection.peer(), [mailbox = mailbox_, connectionID](HelperReply reply) {
        mailbox->post({connectionID, encodeReplyFrame(reply)});
    });
}

bool HelperSocketListener::readable(const HelperConnection& connection) const {
    return connection.outstanding < options_.maxOutstandingRequests &&
           connection.bufferedOutputBytes() < options_.maxBufferedOutput;
}

int HelperSocketListener::pollTimeoutMs(MonotonicTime now) const {
    std::optional<MonotonicTime> nearest;
    for (const auto& [id, connection] : connections_) {
        const auto deadline = connection->nextDeadline();
        if (deadline && (!nearest || *deadline < *nearest)) nearest = deadline;
    }
    if (!nearest) return -1;
    if (*nearest <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*nearest - now);
    return static_cast<int>(std::min<std::int64_t>(wait.count(), 60'000));
}

void HelperSocketListener::closeConnection(std::uint64_t id, const char* why) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    log_.notice("connection closed pid={} ({})", found->second->peer().pid, why);
    connections_.erase(found);
    handler_->clientDidDisconnect();
}

void HelperSocketListener::closeAll() {
    while (!connections_.empty()) closeConnection(connections_.begin()->first, "listener stopped");
}

}  // namespace pelmox
