#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmox {

// One child process started with an absolute path and a fixed argument list, never through a
// shell. The child gets an empty signal mask (the caller may block termination signals), the
// caller's environment, and no descriptor of the caller but the three it is given.
struct SpawnRequest {
    std::filesystem::path executable;      // absolute
    std::vector<std::string> arguments;    // after argv[0], which is the executable's path
    int standardInput = -1;                // -1: /dev/null
    int standardOutput = -1;               // -1: /dev/null
    int standardError = -1;                // -1: /dev/null
    bool newSession = false;               // detach from the caller's terminal and process group
};

// The child's pid, or no value with the reason in `error`.
std::optional<pid_t> spawnProcess(const SpawnRequest& request, std::string* error = nullptr);

}  // namespace pelmox
