/*
 * Carries helper requests over a Unix stream socket, with one background thread per link doing the
 * socket work. Callers and that thread meet in State: send() queues an encoded frame and records
 * who waits for the answer, then wake() gets the thread out of poll(). run() connects, checks the
 * peer's uid, writes the queued bytes, cuts the incoming bytes into frames and hands each reply to
 * the request with its id. However the link ends, State::finish() marks it ended and fails what
 * still waits. Handlers run with the mutex released, so they may call back into the link.
 */
#include "Services/HelperClient/HelperSocketLink.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Helper/HelperFrame.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {
namespace {

using SteadyClock = std::chrono::steady_clock;

const Logger& linkLog() {
    static const Logger& log = Logger::lasting("com.pelmox.app.batterycontrol", "HelperLink");
    return log;
}

std::string systemError(const std::string& what, int errorNumber) {
    return what + ": " + std::strerror(errorNumber);
}

}  // namespace

std::string HelperSocketLink::unusableSocketPathSentence(const std::filesystem::path& socketPath) {
    return "The helper's socket path is too long: " + socketPath.string() + " takes " +
           std::to_string(socketPath.native().size()) + " bytes, and a socket path holds at most " +
           std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
           ". Move the runtime folder (XDG_RUNTIME_DIR) to a shorter path.";
}

namespace {

// Connects without blocking past `deadline`; no value with the reason in `problem`.
std::optional<int> connectOnce(const std::filesystem::path& path, SteadyClock::time_point deadline, int& errorNumber) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused too: memcpy copies no terminator, so the last
    // byte of the zeroed address must stay free for it.
    if (path.native().size() >= sizeof address.sun_path) {
        errorNumber = ENAMETOOLONG;
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        errorNumber = errno;
        return std::nullopt;
    }
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        if (errno == EINTR) continue;
        // A full backlog: the daemon is busy accepting.
        if (errno == EAGAIN && SteadyClock::now() < deadline) {
            // The deadline is looked at only on EAGAIN, so one attempt is made even when it has
            // already passed.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Saved before close(), which may change errno.
        errorNumber = errno;
        ::close(fd);
        return std::nullopt;
    }
}

}  // namespace

// Shared by the link object and its thread, because the thread can outlive the object. endpoint
// and wakeFd never change and are read without the lock; mutex guards the fields declared after
// it.
struct HelperSocketLink::State {
    enum class Phase { idle, running, ended };
    struct Pending {
        HelperMethod method;
        ReplyHandler reply;
        FailureHandler failure;
    };

    explicit State(Endpoint e) : endpoint(std::move(e)), wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~State() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void wake() const {
        // Adds 1 to the eventfd's counter, which stays readable until run() reads it. Several
        // wakes merge into one, and a wake sent before the thread polls is not lost.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(wakeFd, &one, sizeof one);
    }

    // Ends the link once: every waiting request fails, then the handler of `kind` runs.
    void finish(HelperLinkFailure::Kind kind, const std::string& description) {
        std::map<std::uint64_t, Pending> waiting;
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex);
            if (phase == Phase::ended) return;
            phase = Phase::ended;
            endedWith = HelperLinkFailure{kind, description};
            // Taken out under the lock but called after its release: a failure handler that calls
            // send() or endedWith() would otherwise deadlock on the mutex.
            waiting = std::exchange(pending, {});
            outgoing.clear();
            handler = kind == HelperLinkFailure::Kind::interrupted ? onInterruption : onInvalidation;
        }
        linkLog().info("helper link ended ({}): {}",
                       kind == HelperLinkFailure::Kind::interrupted ? "interrupted" : "invalidated", description);
        const HelperLinkFailure failure{kind, description};
        for (auto& [id, request] : waiting) {
            if (request.failure) request.failure(failure);
        }
        if (handler) handler();
    }

    const Endpoint endpoint;
    const int wakeFd;
    std::mutex mutex;
    Phase phase = Phase::idle;
    bool invalidateRequested = false;
    std::function<void()> onInvalidation;
    std::function<void()> onInterruption;
    std::string requirement;
    std::string outgoing;
    std::map<std::uint64_t, Pending> pending;
    std::uint64_t nextID = 1;
    pid_t peerPID = 0;
    std::optional<HelperLinkFailure> endedWith;
};

HelperSocketLink::HelperSocketLink(Endpoint endpoint) : state_(std::make_shared<State>(std::move(endpoint))) {}

// The handlers are cleared first, since finish() would otherwise call them for an owner that is
// going away. Requests still waiting do get their failure handlers, possibly after this destructor
// has returned.
HelperSocketLink::~HelperSocketLink() {
    {
        std::lock_guard lock(state_->mutex);
        state_->onInvalidation = nullptr;
        state_->onInterruption = nullptr;
    }
    invalidate();
}

void HelperSocketLink::setInvalidationHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->onInvalidation = std::move(handler);
}

void HelperSocketLink::setInterruptionHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->onInterruption = std::move(handler);
}

void HelperSocketLink::setPeerRequirement(std::string requirement) {
    std::lock_guard lock(state_->mutex);
    state_->requirement = std::move(requirement);
}

pid_t HelperSocketLink::peerPID() const {
    std::lock_guard lock(state_->mutex);
    return state_->peerPID;
}

void HelperSocketLink::resume() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->phase != State::Phase::idle) return;
        state_->phase = State::Phase::running;
    }
    // The thread holds its own reference to the state and none to this object, which may be
    // destroyed while it runs.
    std::thread([state = state_] { run(state); }).detach();
}

void HelperSocketLink::invalidate() {
    bool neverStarted = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->phase == State::Phase::ended) return;
        // An idle link has no thread to act on the flag, so it is finished here on the caller's
        // thread. A running link is ended by its own thread, so endedWith() can still be empty
        // when this returns.
        neverStarted = state_->phase == State::Phase::idle;
        state_->invalidateRequested = true;
    }
    if (neverStarted) {
        state_->finish(HelperLinkFailure::Kind::invalidated, "invalidated");
    } else {
        state_->wake();
    }
}

std::optional<HelperLinkFailure> HelperSocketLink::endedWith() const {
    std::lock_guard lock(state_->mutex);
    return state_->endedWith;
}

void HelperSocketLink::send(HelperRequest request, ReplyHandler reply, FailureHandler failure) {
    std::string frame;
    {
        std::lock_guard lock(state_->mutex);
        // An idle link accepts requests too; they wait in outgoing until resume() has connected.
        if (state_->phase != State::Phase::ended && !state_->invalidateRequested) {
            request.id = state_->nextID++;
            frame = encodeHelperFrame(request.toJson());
            state_->outgoing += frame;
            // The entry is added under the lock that also queues the frame, so no answer can
            // arrive before it. A method without a reply gets no entry, and once its frame is
            // queued neither of its handlers is called.
            if (helperMethodInfo(request.method).reply != HelperReplyKind::none) {
                state_->pending.emplace(request.id, State::Pending{request.method, std::move(reply), std::move(failure)});
            }
        }
    }
    // An empty frame marks a link that took nothing; failure was not moved in that case and runs
    // on the caller's thread. Between invalidate() and the actual end endedWith() has no value,
    // hence the fallback.
    if (frame.empty()) {
        const auto ended = endedWith();
        if (failure) failure(ended.value_or(HelperLinkFailure{HelperLinkFailure::Kind::invalidated, "the helper link has ended"}));
        return;
    }
    state_->wake();
}

namespace {

// The connection's side of one run: the socket, what is being written, what was read.
struct Conversation {
    int fd = -1;
    std::string writing;
    HelperFrameDecoder decoder;
    bool healthy = false;  // a reply has arrived
};

}  // namespace

void HelperSocketLink::run(const std::shared_ptr<State>& state) {
    const Endpoint& endpoint = state->endpoint;
    const auto deadline = SteadyClock::now() + endpoint.connectTimeout;
    int errorNumber = 0;
    auto fd = connectOnce(endpoint.socketPath, deadline, errorNumber);
    // A missing socket file or a refused connect means that nobody listens; other errors do not
    // start the daemon. The second attempt keeps the first deadline, so the time the start takes
    // counts against it.
    if (!fd && (errorNumber == ENOENT || errorNumber == ECONNREFUSED) && endpoint.startOnDemand &&
        endpoint.startOnDemand()) {
        fd = connectOnce(endpoint.socketPath, deadline, errorNumber);
    }
    if (!fd && errorNumber == ENAMETOOLONG) {
        const std::string sentence = unusableSocketPathSentence(endpoint.socketPath);
        linkLog().error("{}", sentence);
        state->finish(HelperLinkFailure::Kind::unusableAddress, sentence);
        return;
    }
    if (!fd) {
        state->finish(HelperLinkFailure::Kind::invalidated,
                      systemError("cannot connect to " + endpoint.socketPath.string(), errorNumber));
        return;
    }
    Conversation talk;
    talk.fd = *fd;

    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(talk.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        std::find(endpoint.trustedDaemonUids.begin(), endpoint.trustedDaemonUids.end(), peer.uid) ==
            endpoint.trustedDaemonUids.end()) {
        ::close(talk.fd);
        linkLog().error("the process on the helper socket runs as uid {}, which is not trusted", peer.uid);
        state->finish(HelperLinkFailure::Kind::invalidated, "the helper's identity is not trusted");
        return;
    }
    {
        std::lock_guard lock(state->mutex);
        state->peerPID = peer.pid;
    }

    std::array<char, 16 * 1024> buffer{};
    for (;;) {
        {
            std::lock_guard lock(state->mutex);
            if (state->invalidateRequested) break;
            talk.writing += std::exchange(state->outgoing, {});
        }
        // POLLOUT is requested only with bytes to write. An idle socket is nearly always writable,
        // and poll() would return at once over and over.
        std::array<pollfd, 2> fds{pollfd{talk.fd, static_cast<short>(POLLIN | (talk.writing.empty() ? 0 : POLLOUT)), 0},
                                  pollfd{state->wakeFd, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto ignored = ::read(state->wakeFd, &count, sizeof count);
        }
        if ((fds[0].revents & POLLOUT) && !talk.writing.empty()) {
            // A send may take only part of the data: 40 of 100 bytes leave 60 for the next round.
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end
            // the process.
            const ssize_t sent = ::send(talk.fd, talk.writing.data(), talk.writing.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                talk.writing.erase(0, static_cast<std::size_t>(sent));
            } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // Makes a failed send go on to recv(), so replies that arrived before the daemon
                // closed are still read before the link ends.
                fds[0].revents |= POLLHUP;
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;

        const ssize_t got = ::recv(talk.fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (got <= 0) {
            ::close(talk.fd);
            state->finish(talk.healthy ? HelperLinkFailure::Kind::interrupted : HelperLinkFailure::Kind::invalidated,
                          talk.healthy ? "the helper went away" : "the helper closed the connection without answering");
            return;
        }
        talk.decoder.append(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        // One read may hold several frames or only part of one: complete frames are handled here,
        // and needMore goes back for further bytes.
        std::string payload;
        for (;;) {
            const auto status = talk.decoder.next(payload);
            if (status == HelperFrameDecoder::Status::needMore) break;
            auto message = status == HelperFrameDecoder::Status::frame ? parseHelperMessage(payload) : std::nullopt;
            if (!message) {
                ::close(talk.fd);
                state->finish(HelperLinkFailure::Kind::invalidated, "the helper sent a broken frame");
                return;
            }
            const auto id = helperReplyID(*message);
            std::optional<State::Pending> request;
            {
                std::lock_guard lock(state->mutex);
                // Removed from the map under the lock, so a request is answered once and finish()
                // cannot fail it as well.
                if (auto found = id ? state->pending.find(*id) : state->pending.end(); found != state->pending.end()) {
                    request = std::move(found->second);
                    state->pending.erase(found);
                }
            }
            // A message with no id or an unknown one is ignored and does not make the link
            // healthy.
            if (!request) continue;
            try {
                const HelperReply reply = decodeHelperReply(*message, request->method);
                talk.healthy = true;
                // Runs on the link's thread: until the handler returns, nothing is read or
                // written.
                if (request->reply) request->reply(reply);
            } catch (const std::invalid_argument& error) {
                // An undecodable answer still shows that the daemon talks to us. It fails this
                // request alone and the link goes on.
                talk.healthy = true;
                if (request->failure) request->failure({HelperLinkFailure::Kind::undecodable, error.what()});
            }
        }
    }
    ::close(talk.fd);
    // Reached after invalidate() or when poll() fails. Frames not yet written are dropped, so a
    // request queued just before invalidate() may never reach the daemon.
    state->finish(HelperLinkFailure::Kind::invalidated, "invalidated");
}

}  // namespace pelmox
