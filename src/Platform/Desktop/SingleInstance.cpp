/*
 * Decides through a file lock which copy of the program runs, and lets later copies reach it over
 * a Unix socket. claim() checks the folder, takes the lock and only then creates the socket, so
 * holding the lock is what entitles a copy to replace the socket file. The winner's thread sleeps
 * in poll() until a client or the stop event wakes it. A client sends "raise\n" and gets "ok\n"
 * back once the handler has run. The destructor stops and joins that thread before it takes down
 * what the thread uses.
 */
#include "Platform/Desktop/SingleInstance.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "Platform/Files/AtomicFile.h"


namespace pelmox {
namespace {

constexpr std::string_view raiseRequest = "raise\n";
constexpr std::string_view raiseReply = "ok\n";
constexpr int answerTimeoutMs = 1000;

std::string failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminating null must fit as well: with Linux's 108-byte sun_path, 107 characters pass
    // and 108 are refused rather than cut to another path.
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool peerIsThisUser(int socket) {
    // The kernel records these credentials when the peer connects or listens, so they don't depend
    // on anything it sends. A failed query counts as a different user.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

// Waits up to `timeoutMs` for `socket` to become readable.
bool waitReadable(int socket, int timeoutMs) {
    pollfd entry{socket, POLLIN, 0};
    int ready = 0;
    // A signal restarts the wait with the full timeout. A hang-up also counts as ready; the recv()
    // that follows then returns 0 and ends readLine().
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready == 1;
}

// Reads one short line (the protocol's messages are a word each).
std::string readLine(int socket, int timeoutMs) {
    std::string line;
    char byte = 0;
    // The timeout applies to each byte, and 16 bytes cap the line. A timeout or early close
    // returns what came so far, which matches neither message, since both end in a newline.
    while (line.size() < 16 && waitReadable(socket, timeoutMs)) {
        if (::recv(socket, &byte, 1, 0) != 1) break;
        line.push_back(byte);
        if (byte == '\n') break;
    }
    return line;
}

bool sendAll(int socket, std::string_view text) {
    // MSG_NOSIGNAL makes a vanished peer an ordinary error instead of a SIGPIPE that would end the
    // process. A partial send counts as failure.
    return ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

int listenAt(const std::filesystem::path& path, std::string* problem) {
    const auto address = socketAddress(path);
    if (!address) {
        *problem = "socket path too long: " + path.string();
        return -1;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        *problem = failure("cannot make a socket", errno);
        return -1;
    }
    // Whoever held the lock before us has gone; its socket is stale.
    ::unlink(path.c_str());
    // The mode is narrowed before listen(), and until listen() a connect is refused, so no client
    // gets in under the mode bind() left.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listener, 4) != 0) {
        *problem = failure("cannot listen on " + path.string(), errno);
        ::close(listener);
        return -1;
    }
    return listener;
}

}  // namespace

SingleInstance::Claim SingleInstance::claim(const std::filesystem::path& directory, RaiseHandler onRaise) {
    Claim result;
    // A real folder (not a link) of this user that nobody else may enter.
    if (auto problem = ensurePrivateDirectory(directory, 0700)) {
        result.problem = *problem;
        return result;
    }
    std::string lockProblem;
    // A zero wait: a held lock is itself the answer, so there is no point in waiting for it.
    auto lock = FileLock::acquire(directory / lockFileName, std::chrono::milliseconds(0), &lockProblem);
    if (!lock) {
        // A lock file that cannot even be opened says nothing about another copy.
        result.anotherIsRunning = lockProblem.starts_with("cannot lock");
        if (!result.anotherIsRunning) result.problem = lockProblem;
        return result;
    }
    const auto socketPath = directory / socketFileName;
    const int listener = listenAt(socketPath, &result.problem);
    if (listener < 0) return result;
    result.instance.reset(new SingleInstance(std::move(*lock), listener, socketPath, std::move(onRaise)));
    return result;
}

Alert SingleInstance::refusal(const std::string& problem) {
    Alert alert;
    alert.style = Alert::Style::critical;
    alert.message = "Pelmox can't tell whether it is already running";
    alert.informativeText = problem +
                            ".\n\nPelmox does not start, so that two copies never record into the same history. "
                            "Remove or repair that folder, then open Pelmox again.";
    alert.buttons = {"Quit"};
    return alert;
}

SingleInstance::SingleInstance(FileLock lock, int listener, std::filesystem::path socketPath, RaiseHandler onRaise)
    : lock_(std::move(lock)),
      listener_(listener),
      stopEvent_(::eventfd(0, EFD_CLOEXEC)),
      socketPath_(std::move(socketPath)),
      onRaise_(std::move(onRaise)) {
    // Started in the body, once the members listen() reads are initialised.
    thread_ = std::thread([this] { listen(); });
}

// The body removes the socket file while lock_ is still held, because members are destroyed after
// it. Were the lock released first, a new copy could bind its socket and have it unlinked here.
SingleInstance::~SingleInstance() {
    const std::uint64_t one = 1;
    if (::write(stopEvent_, &one, sizeof(one)) != sizeof(one)) {
        // The listener then ends at its next wake-up; shutdown() wakes it at once.
        ::shutdown(listener_, SHUT_RDWR);
    }
    thread_.join();
    ::unlink(socketPath_.c_str());
    ::close(listener_);
    ::close(stopEvent_);
}

void SingleInstance::listen() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listener, so a waiting client cannot delay the shutdown.
        if (entries[1].revents != 0) return;
        if ((entries[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        ::close(client);
    }
}

void SingleInstance::answer(int client) {
    if (!peerIsThisUser(client)) return;
    if (readLine(client, answerTimeoutMs) != raiseRequest) return;
    // Runs on the listener's thread and before the reply, so a slow handler can outlast the
    // client's wait of 1000 ms. It must not destroy this object, whose destructor joins this very
    // thread.
    if (onRaise_) onRaise_();
    sendAll(client, raiseReply);
}

bool SingleInstance::askRunningCopyToRaise(const std::filesystem::path& directory,
                                           std::chrono::milliseconds timeout, std::string* problem) {
    const auto path = directory / socketFileName;
    const auto address = socketAddress(path);
    // This text stands when the address is empty, as the loop is then skipped.
    std::string why = "socket path too long: " + path.string();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Only a failed connect is retried; once connected, the outcome is final. The deadline is
    // checked after an attempt, so a timeout of 0 still tries once, and it does not limit the wait
    // for the reply.
    while (address) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) {
            why = failure("cannot make a socket", errno);
            break;
        }
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
            bool confirmed = false;
            if (!peerIsThisUser(socket)) {
                why = "the running copy answers as another user";
            } else if (!sendAll(socket, raiseRequest)) {
                why = failure("cannot send the request", errno);
            } else {
                confirmed = readLine(socket, answerTimeoutMs) == raiseReply;
                if (!confirmed) why = "the running copy did not confirm";
            }
            ::close(socket);
            if (confirmed) return true;
            break;
        }
        why = failure("cannot reach " + path.string(), errno);
        ::close(socket);
        // The first copy may hold the lock and not listen yet.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (problem) *problem = why;
    return false;
}

}  // namespace pelmox
