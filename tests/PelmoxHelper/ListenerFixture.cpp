/*
 * Supports tests that talk to a real listener over a Unix socket. Connections and requests reach
 * RecordingHandler, which notes them under one mutex and wakes waitFor(); the fixture owns the
 * listener and makes clients for it. Replies that are held back leave through releaseOldest(), so
 * a test decides when a request completes. pingsAsUser() forks a child to connect under another
 * uid. A test calls startListener() before it connects, since that call opens the socket.
 */
#include "PelmoxHelper/ListenerFixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>

namespace pelmox::test {

std::filesystem::path ownExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

void RecordingHandler::clientDidConnect() {
    std::lock_guard lock(mutex_);
    ++connects_;
    // The generation changes under the same lock as the data it announces, so waitFor() cannot
    // miss an event.
    ++generation_;
    changed_.notify_all();
}

void RecordingHandler::clientDidDisconnect() {
    std::lock_guard lock(mutex_);
    ++disconnects_;
    ++generation_;
    changed_.notify_all();
}

void RecordingHandler::handle(const HelperRequest& request, const HelperPeer& peer, Reply reply) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    peers_.push_back(peer);
    ++generation_;
    changed_.notify_all();
    // The immediate replies run with mutex_ held, so such a callback must not call back into this
    // handler: the mutex is not recursive.
    switch (request.method) {
        case HelperMethod::ping: reply(HelperReply::pid(request.id, static_cast<std::uint64_t>(::getpid()))); break;
        case HelperMethod::getState:
        case HelperMethod::capabilities: reply(HelperReply::withData(request.id, {{"fake", true}})); break;
        // A quit is recorded, but its reply is neither called nor held.
        case HelperMethod::quit: break;
        default: held_.push_back({request.id, std::move(reply)});
    }
}

int RecordingHandler::connects() const {
    std::lock_guard lock(mutex_);
    return connects_;
}

int RecordingHandler::disconnects() const {
    std::lock_guard lock(mutex_);
    return disconnects_;
}

std::vector<HelperRequest> RecordingHandler::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HelperPeer> RecordingHandler::peers() const {
    std::lock_guard lock(mutex_);
    return peers_;
}

std::size_t RecordingHandler::heldReplies() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

// Takes the reply out under the lock and calls it after unlocking, so the callback may use this
// handler again. heldReplies() therefore drops before the answer is sent. With nothing held, the
// assertion fails and the method returns without replying.
void RecordingHandler::releaseOldest() {
    Held oldest;
    {
        std::lock_guard lock(mutex_);
        ASSERT_FALSE(held_.empty());
        oldest = std::move(held_.front());
        held_.erase(held_.begin());
        ++generation_;
    }
    oldest.reply(HelperReply::succeeded(oldest.id));
}

bool RecordingHandler::waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock lock(mutex_);
    for (;;) {
        // The condition runs unlocked because it usually calls accessors that take mutex_
        // themselves. Remembering the generation closes the gap: if it was 4 and an event makes it
        // 5 during the check, the wait ends at once and the condition is tried again. On timeout
        // nothing has been recorded since the last check, so false is right without another try.
        const std::uint64_t seen = generation_;
        lock.unlock();
        if (condition()) return true;
        lock.lock();
        if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) return false;
    }
}

ListenerFixture::ListenerFixture() = default;

ListenerFixture::~ListenerFixture() {
    // Stops the listener while the handler and the temporary directory still exist. It is null
    // when a test never started one.
    if (listener_) listener_->stop();
}

HelperPeerCheck ListenerFixture::ownPeerCheck() { return HelperPeerCheck::allow({::getuid()}, {ownExecutable()}); }

void ListenerFixture::startListener(HelperPeerCheck check, HelperSocketListener::Options options) {
    listener_ = std::make_unique<HelperSocketListener>(HelperListeningSocket::open(socketPath(), ::geteuid()),
                                                       std::move(check), handler_, options);
    listener_->start();
}

std::unique_ptr<HelperSocketClient> ListenerFixture::connect() const {
    return std::make_unique<HelperSocketClient>(socketPath(),
                                                HelperSocketClient::Options{{::geteuid()}, std::chrono::seconds(10)});
}

void ListenerFixture::expectServing() const {
    const auto client = connect();
    const HelperReply reply = client->call(requestOf(99, HelperMethod::ping));
    // RecordingHandler answers a ping with the pid of the test process, so a match shows that the
    // request made the full round trip.
    EXPECT_EQ(reply.processID, static_cast<std::uint64_t>(::getpid()));
}

HelperRequest requestOf(std::uint64_t id, HelperMethod method) {
    HelperRequest request;
    request.id = id;
    request.method = method;
    return request;
}

bool pingsAsUser(uid_t uid, const std::filesystem::path& socketPath, std::chrono::milliseconds timeout) {
    // Everything the child needs is prepared here: after fork() only system calls are safe.
    const std::string frame = encodeHelperFrame(requestOf(1, HelperMethod::ping).toJson());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds; the zeroed struct then supplies the
    // terminator.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const int waitMs = static_cast<int>(timeout.count());
    const pid_t child = ::fork();
    if (child < 0) return false;
    // Groups and gid change before the uid, because a process that has given up root may no longer
    // change them. Each failing step has its own exit status from 2 to 5, and the parent turns all
    // of them into false.
    if (child == 0) {
        // Raw calls change this thread's credentials only, which is all a forked child has.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, uid, uid, uid) != 0 ||
            ::syscall(SYS_setresuid, uid, uid, uid) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) ::_exit(4);
        pollfd ready{fd, POLLIN, 0};
        char header[4];
        // The four header bytes are enough to count as a reply. A connection closed by the
        // listener also wakes poll, but the read then returns 0 and the child exits with 5.
        if (::poll(&ready, 1, waitMs) != 1 || ::read(fd, header, sizeof header) != 4) ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pelmox::test
