#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelmox {

// What one run of an external command gave.
struct CommandResult {
    bool started = false;            // false: the program could not be started at all
    std::string startFailure;        // why, when it could not be started
    std::optional<int> exitStatus;   // no value: killed by a signal or at the deadline
    std::string standardOutput;      // at most the runner's cap
    bool outputTruncated = false;
    bool timedOut = false;
};

// Runs a program with an absolute path and a fixed argument list, never through a shell:
// standard output is read to its end (up to a size cap), standard error goes to /dev/null, and
// every wait ends at the deadline (the child is then asked to stop with SIGTERM and killed
// after a short grace). Blocks the calling thread.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;

    virtual CommandResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds deadline) = 0;
};

// The real runner: a child process per call. Thread-safe.
class ProcessCommandRunner final : public CommandRunner {
public:
    static constexpr std::size_t defaultOutputCap = 1 << 20;

    explicit ProcessCommandRunner(std::size_t outputCap = defaultOutputCap) : outputCap_(outputCap) {}

    CommandResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds deadline) override;

private:
    std::size_t outputCap_;
};

// Canned answers instead of programs, for the simulated platform and tests: each command line
// (executable and arguments) maps to a handler that produces its result; a command without a
// handler reads as one that could not be started. Remembers every call. Thread-safe.
class SimulatedCommandRunner final : public CommandRunner {
public:
    using CommandLine = std::vector<std::string>;  // executable, then the arguments
    using Handler = std::function<CommandResult()>;

    // A finished run with this output and exit status.
    static CommandResult exited(int status, std::string output = {});

    void setHandler(CommandLine commandLine, Handler handler);
    void setResult(CommandLine commandLine, CommandResult result);

    CommandResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds deadline) override;

    std::vector<CommandLine> calls() const;
    std::size_t callCount(const CommandLine& commandLine) const;

private:
    mutable std::mutex mutex_;
    std::map<CommandLine, Handler> handlers_;
    std::vector<CommandLine> calls_;
};

}  // namespace pelmox
