/*
 * Runs one program in a forked child with its three standard streams on pipes. runChild feeds the
 * input and gathers both outputs in a single poll loop, so a full pipe on one stream does not hold
 * up the others, then hands the pid to reapChild, which turns the end of the process into the exit
 * fields. Both work against one absolute deadline, so time spent on the streams is not granted
 * again for the wait.
 */
#include "PelmoxMCP/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace pelmox::test {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.4 ms left gives 1 and not 0; a passed deadline gives 0, since poll takes a
// negative timeout as no limit.
int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The -1 makes poll skip the entry and a second close do nothing, which the closing calls at the
// end of runChild rely on.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Appends what is readable; closes the descriptor at its end.
void drain(int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) closeFd(fd);
}

}  // namespace

void reapChild(pid_t pid, Clock::time_point deadline, ChildRun& run) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        while (::poll(&entry, 1, millisLeft(deadline)) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
    }
    int status = 0;
    // Zero means the child has not ended yet. The second waitpid may block, as SIGKILL cannot be
    // caught, and it collects the child so that no zombie stays.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        run.killedAtDeadline = true;
        return;
    }
    run.exited = WIFEXITED(status);
    run.exitStatus = run.exited ? WEXITSTATUS(status) : -1;
}

ChildRun runChild(const std::string& program, std::string_view input, const ChildOptions& options) {
    ::signal(SIGPIPE, SIG_IGN);  // the child may leave before it has read all its input
    const auto deadline = Clock::now() + options.deadline;

    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& entry : options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // dup2 clears close-on-exec on its copies, so the program gets just the three streams. An
    // inherited in[1] would keep it from ever seeing the end of its input.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);  // the child must cope with SIGPIPE itself
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (options.closeStdout) closeFd(out[0]);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);

    ChildRun run;
    std::string_view pending = input;
    if (pending.empty()) closeFd(in[1]);
    while ((out[0] >= 0 || err[0] >= 0) && millisLeft(deadline) > 0) {
        pollfd entries[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (::poll(entries, 3, millisLeft(deadline)) < 0 && errno != EINTR) break;
        if (entries[0].revents != 0) {
            const ssize_t n = ::write(in[1], pending.data(), pending.size());
            // A write may take only part: if 65536 of 100000 bytes go in, 34464 stay pending for
            // the next round.
            if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
            if (pending.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) closeFd(in[1]);
        }
        if (entries[1].revents != 0) drain(out[0], run.out);
        if (entries[2].revents != 0) drain(err[0], run.err);
    }
    closeFd(in[1]);
    closeFd(out[0]);
    closeFd(err[0]);
    reapChild(pid, deadline, run);
    return run;
}

}  // namespace pelmox::test
