/*
 * Runs external commands as child processes and collects their standard output, or answers them
 * from registered handlers instead. A real run makes a pipe, spawns the child, drains the pipe and
 * then reaps the child; reading and reaping share one deadline, counted from just after the spawn.
 * Draining comes first because a child blocked on a full pipe could not exit. The simulated runner
 * keeps its handlers and its call log under one mutex.
 */
#include "Platform/System/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "Platform/System/ProcessSpawn.h"

namespace pelmox {
namespace {

using SteadyClock = std::chrono::steady_clock;

int millisecondsLeft(SteadyClock::time_point deadline) {
    // Rounding up turns a remaining 0.4 ms into 1, so poll sleeps instead of spinning on a zero
    // timeout; the clamp turns a past deadline into 0 and keeps the value within int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

// Reads until end of file or the deadline; keeps at most `cap` bytes and drains the rest, so a
// chatty child never blocks on a full pipe. False at the deadline.
bool readToEnd(int fd, SteadyClock::time_point deadline, std::size_t cap, CommandResult& result) {
    std::array<char, 4096> buffer{};
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return true;
        if (ready == 0) {
            // A zero from poll may only mean that the 60-second clamp ran out: with 90 s left, the
            // first wait ends after 60 s and the loop waits for the other 30.
            if (SteadyClock::now() >= deadline) return false;
            continue;
        }
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        // Taking the minimum first keeps the unsigned subtraction from wrapping. With a cap of
        // 10000 and full reads of 4096, the third read finds room for 1808 bytes, keeps those and
        // sets the truncation flag.
        const auto room = cap - std::min(cap, result.standardOutput.size());
        const auto kept = std::min(room, static_cast<std::size_t>(got));
        result.standardOutput.append(buffer.data(), kept);
        if (kept < static_cast<std::size_t>(got)) result.outputTruncated = true;
    }
}

// A child past its deadline: SIGTERM, SIGKILL when it outlives the grace, then reaped.
void stop(pid_t pid) {
    constexpr auto grace = std::chrono::milliseconds(500);
    ::kill(pid, SIGTERM);
    const auto killAt = SteadyClock::now() + grace;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Once the child is reaped, its pid may be given to another process, so no further signal
        // may be sent to it.
        if (done == pid || (done < 0 && errno != EINTR)) return;
        if (SteadyClock::now() >= killAt) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

// Waits for the child until the deadline; stops and reaps it after that.
std::optional<int> reap(pid_t pid, SteadyClock::time_point deadline, bool& timedOut) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (SteadyClock::now() >= deadline) {
            timedOut = true;
            stop(pid);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by a signal has no exit status and yields no value, with timedOut left as it
    // was.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace

CommandResult ProcessCommandRunner::run(const std::filesystem::path& executable,
                                        const std::vector<std::string>& arguments,
                                        std::chrono::milliseconds deadlineAfter) {
    CommandResult result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.startFailure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    // The write end is closed right away (and on a failed start), so the reader reaches end of
    // file when the child ends.
    const auto pid = spawnProcess({executable, arguments, -1, pipeFds[1], -1, false}, &result.startFailure);
    ::close(pipeFds[1]);
    if (!pid) {
        ::close(pipeFds[0]);
        return result;
    }
    result.started = true;
    const auto deadline = SteadyClock::now() + deadlineAfter;
    if (!readToEnd(pipeFds[0], deadline, outputCap_, result)) result.timedOut = true;
    ::close(pipeFds[0]);
    bool reapTimedOut = false;
    // After a read timeout the deadline is now, so a child still running is stopped at once; a
    // child that merely closed its output early keeps the time left.
    result.exitStatus = reap(*pid, result.timedOut ? SteadyClock::now() : deadline, reapTimedOut);
    result.timedOut = result.timedOut || reapTimedOut;
    // A child that exits right after the read timeout can still yield a status, which is dropped
    // so that a timed-out run never carries one.
    if (result.timedOut) result.exitStatus.reset();
    return result;
}

CommandResult SimulatedCommandRunner::exited(int status, std::string output) {
    CommandResult result;
    result.started = true;
    result.exitStatus = status;
    result.standardOutput = std::move(output);
    return result;
}

void SimulatedCommandRunner::setHandler(CommandLine commandLine, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[std::move(commandLine)] = std::move(handler);
}

void SimulatedCommandRunner::setResult(CommandLine commandLine, CommandResult result) {
    setHandler(std::move(commandLine), [result] { return result; });
}

CommandResult SimulatedCommandRunner::run(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds) {
    CommandLine line{executable.string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    Handler handler;
    {
        // The handler is copied under the lock but called after its release, so it may call back
        // into this runner without deadlocking on the non-recursive mutex.
        std::lock_guard lock(mutex_);
        calls_.push_back(line);
        if (auto found = handlers_.find(line); found != handlers_.end()) handler = found->second;
    }
    return handler ? handler() : CommandResult{};
}

std::vector<SimulatedCommandRunner::CommandLine> SimulatedCommandRunner::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t SimulatedCommandRunner::callCount(const CommandLine& commandLine) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), commandLine));
}

}  // namespace pelmox
