#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmox::test {

// A program started by a test: absolute path, fixed argv, no shell. Killed and reaped on
// destruction if still running.
class ChildProcess {
public:
    // Files the child's output goes to (created or truncated); empty: the test's own.
    struct Redirects {
        std::filesystem::path standardOutput;
        std::filesystem::path standardError;
    };

    // `environment` entries ("NAME=value") replace or add to the test's own environment.
    ChildProcess(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {}, const Redirects& redirects = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int signalNumber) const;

    // The exit status once the child has exited normally; no value if it is still running at the
    // deadline or died from a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool isRunning();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int rawStatus_ = 0;
};

}  // namespace pelmox::test
