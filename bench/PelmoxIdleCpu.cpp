// Runs the Pelmox program idle (30-s polling, the default) on a fresh home and reports the CPU
// time it used while idle: from 5 s after the start (when start-up work such as creating the
// history file is over) for the given time, read from /proc/<pid>/stat (in clock ticks) and from
// its threads' schedstat (in nanoseconds); and the whole run's,
// start-up and shutdown included, from its resource usage when it exits. Goal: under 0.02 s of
// CPU for 60 s idle. Not part of the tests: run it by hand against a release build.
//
// With a polling interval the fresh home's settings poll at that cadence while idle: the
// difference between two cadences over the same time, divided by the difference in ticks, is
// the CPU of one tick as the live process spends it. The program shows on the caller's
// DISPLAY (its tray too) when one is set.
//
//   pelmox_idle_cpu [path/to/Pelmox] [seconds] [idle polling interval in seconds]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int warmUpSeconds = 5;

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User plus system CPU seconds of a running process, from /proc; negative when unreadable.
double processCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after its closing parenthesis are fixed.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);  // utime, stime
        if (index == 15) break;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Nanoseconds on the CPU of all threads of a running process (from each thread's schedstat): far
// finer than the clock ticks of /proc/<pid>/stat. Negative when unreadable.
double processCpuSecondsFine(pid_t pid) {
    std::error_code error;
    double nanoseconds = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream file(task.path() / "schedstat");
        double onCpu = 0;
        if (file >> onCpu) nanoseconds += onCpu;
    }
    return error ? -1 : nanoseconds / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : PELMOX_BINARY;
    const int runSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int pollingSeconds = argc > 3 ? std::atoi(argv[3]) : 0;
    if (runSeconds <= 0 || pollingSeconds < 0) {
        std::fprintf(stderr, "pelmox_idle_cpu: seconds must be positive\n");
        return 2;
    }
    std::random_device random;
    const fs::path home = fs::temp_directory_path() / ("pelmox-idle-" + std::to_string(random()));
    fs::create_directories(home);
    if (pollingSeconds > 0) {
        fs::create_directories(home / ".config" / "Pelmox");
        std::ofstream defaults(home / ".config" / "Pelmox" / "defaults.json");
        defaults << "{\"PelmoxSettings\": \"{\\\"idlePollingInterval\\\": " << pollingSeconds << "}\"}\n";
    }

    std::vector<std::string> environment = {"HOME=" + home.string(),
                                            "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                            "PATH=/usr/bin:/bin"};
    if (const char* display = std::getenv("DISPLAY")) environment.push_back(std::string("DISPLAY=") + display);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        std::vector<char*> envp;
        for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        char* const childArgv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), childArgv, envp.data());
        _exit(127);
    }

    std::this_thread::sleep_for(std::chrono::seconds(warmUpSeconds));
    const double idleStart = processCpuSeconds(child);
    const double fineStart = processCpuSecondsFine(child);
    std::this_thread::sleep_for(std::chrono::seconds(runSeconds));
    const double idleEnd = processCpuSeconds(child);
    const double fineEnd = processCpuSecondsFine(child);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    pid_t reaped = 0;
    // The program stops within a few seconds; a stuck one is killed after 20 s.
    for (int waited = 0; waited < 200; ++waited) {
        reaped = wait4(child, &status, WNOHANG, &usage);
        if (reaped == child) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (reaped != child) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
        std::fprintf(stderr, "pelmox_idle_cpu: Pelmox did not stop on SIGTERM\n");
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);

    const double user = seconds(usage.ru_utime);
    const double system = seconds(usage.ru_stime);
    if (pollingSeconds > 0) std::printf("idle polling every %d s\n", pollingSeconds);
    std::printf("Pelmox idle for %d s: %.3f s CPU (goal < %.3f s); %.4f s by thread schedstat\n",
                runSeconds, idleEnd - idleStart, 0.02 * runSeconds / 60, fineEnd - fineStart);
    std::printf(
        "whole run of %d s with start-up and shutdown: user %.3f s, system %.3f s, total %.3f s; "
        "exit %d\n",
        runSeconds + warmUpSeconds, user, system, user + system,
        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
