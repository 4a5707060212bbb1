#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::test {

// How one run of a child program ended.
struct ChildRun {
    std::string out;
    std::string err;
    bool exited = false;     // ended by exit(), not by a signal or the deadline
    int exitStatus = -1;     // valid when `exited`
    bool killedAtDeadline = false;
};

struct ChildOptions {
    std::vector<std::string> environment;  // "NAME=value", the whole environment
    bool closeStdout = false;              // the reader of standard output is gone from the start
    std::chrono::milliseconds deadline{20000};
};

// Runs `program` (absolute path, no arguments, never through a shell) with `input` on its
// standard input, which is closed once written, and collects standard output and error until
// it ends. A child still running at the deadline is killed and reported as such.
ChildRun runChild(const std::string& program, std::string_view input, const ChildOptions& options);

// Waits for `pid` to end until `deadline`, then kills it; fills the exit fields of `run`.
void reapChild(pid_t pid, std::chrono::steady_clock::time_point deadline, ChildRun& run);

}  // namespace pelmox::test
