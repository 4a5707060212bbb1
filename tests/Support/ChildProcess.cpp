/*
 * Starts a program with posix_spawn, watches it by polling, and makes sure it does not outlive its
 * object. The constructor builds argv and the environment, applies the redirects and stores the
 * pid, or throws. After that isRunning is the step that collects the exit status, and waitForExit
 * repeats it until a deadline. The reaped_ flag ties these together: once the status is collected,
 * the system may give the pid to another process, so no signal is sent to it any more.
 */
#include "Support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pelmox::test {
namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // The name keeps its '=' so that an override matches whole names: "PATH=/x" replaces
        // "PATH=/bin" but leaves "PATH_EXTRA=1" alone.
        const auto name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& override : overrides) replaced |= override.rfind(name, 0) == 0;
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The result borrows the strings' buffers, so the vector must stay alive and unchanged until the
// spawn call is done. The closing null is how argv and envp mark their end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment, const Redirects& redirects) {
    if (path.empty() || path.front() != '/') throw std::invalid_argument("absolute path required");
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = mergedEnvironment(environment);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);
    // The child must not inherit the test's blocked signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty path adds no action, which leaves that descriptor inherited from the test.
    for (const auto& [fd, file] : {std::pair{STDOUT_FILENO, &redirects.standardOutput},
                                   std::pair{STDERR_FILENO, &redirects.standardError}}) {
        if (!file->empty()) posix_spawn_file_actions_addopen(&actions, fd, file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    const int rc = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argvPointers.data(),
                               envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) throw std::runtime_error("posix_spawn " + path + ": " + std::strerror(rc));
}

ChildProcess::~ChildProcess() {
    if (reaped_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &rawStatus_, 0);
}

void ChildProcess::signal(int signalNumber) const {
    if (!reaped_) ::kill(pid_, signalNumber);
}

bool ChildProcess::isRunning() {
    if (reaped_) return false;
    if (::waitpid(pid_, &rawStatus_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    // The process is checked before the deadline, so even a zero timeout notices a child that has
    // already exited.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(rawStatus_)) return std::nullopt;
    return WEXITSTATUS(rawStatus_);
}

}  // namespace pelmox::test
