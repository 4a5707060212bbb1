/*
 * Starts a child with posix_spawn: the argument list, the file actions for the three standard
 * descriptors and the attributes for signals and session are prepared in the parent, then handed
 * over in one call. File actions run in the child in the order they were added, so the
 * redirections come before the closing of everything above descriptor 2. A failure comes back as
 * no value.
 */
#include "Platform/System/ProcessSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace pelmox {
namespace {

// The pointers lead into the strings themselves, so the vector must outlive the result and stay
// unchanged meanwhile; the closing null ends the list as argv requires.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void redirect(posix_spawn_file_actions_t& actions, int from, int to, int openFlags) {
    if (from >= 0) {
        posix_spawn_file_actions_adddup2(&actions, from, to);
    } else {
        posix_spawn_file_actions_addopen(&actions, to, "/dev/null", openFlags, 0);
    }
}

}  // namespace

std::optional<pid_t> spawnProcess(const SpawnRequest& request, std::string* error) {
    if (!request.executable.is_absolute()) {
        if (error) *error = "not an absolute path: " + request.executable.string();
        return std::nullopt;
    }
    std::vector<std::string> argv{request.executable.string()};
    argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
    auto argvPointers = pointersTo(argv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    redirect(actions, request.standardInput, STDIN_FILENO, O_RDONLY);
    redirect(actions, request.standardOutput, STDOUT_FILENO, O_WRONLY);
    redirect(actions, request.standardError, STDERR_FILENO, O_WRONLY);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so a caller that ignores SIGPIPE would
    // otherwise pass that on to the child.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv.front().c_str(), &actions, &attributes, argvPointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns the error number, so the text comes from rc and not from errno.
        if (error) *error = "cannot start " + argv.front() + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return pid;
}

}  // namespace pelmox
