// A bare process scanner, to measure Pelmox's idle minute against on the same machine at the same
// moment (bench/side-by-side.sh): every interval (10 s by default) it lists /proc and reads the
// CPU times of every process from its `stat` file, held open between scans, on one thread.
//
//   bare_proc_scan [SECONDS]
//
// Not part of the product; runs until SIGTERM or SIGINT.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

volatile sig_atomic_t stopping = 0;

struct Held {
    int fd = -1;
    unsigned long long cpuTicks = 0;
    bool seen = false;
};

// utime + stime of one stat text; the command name may hold spaces and parentheses.
unsigned long long cpuTicksOf(const char* text) {
    const char* close = std::strrchr(text, ')');
    if (close == nullptr) return 0;
    const char* field = close + 2;  // the state, field 3
    for (int index = 3; index < 14 && field != nullptr; ++index) {
        field = std::strchr(field, ' ');
        if (field != nullptr) ++field;
    }
    if (field == nullptr) return 0;
    char* end = nullptr;
    const unsigned long long user = std::strtoull(field, &end, 10);
    const unsigned long long system = std::strtoull(end, nullptr, 10);
    return user + system;
}

void scan(std::unordered_map<int, Held>& held) {
    for (auto& [pid, entry] : held) entry.seen = false;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    char path[64];
    char text[1024];
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
        Held& slot = held[static_cast<int>(pid)];
        if (slot.fd < 0) {
            std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
            slot.fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (slot.fd < 0) continue;
        }
        const ssize_t count = ::pread(slot.fd, text, sizeof text - 1, 0);
        if (count <= 0) continue;
        text[count] = '\0';
        slot.cpuTicks = cpuTicksOf(text);
        slot.seen = true;
    }
    ::closedir(proc);
    for (auto it = held.begin(); it != held.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        if (it->second.fd >= 0) ::close(it->second.fd);
        it = held.erase(it);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (argc > 2 || !(seconds > 0)) {
        std::fprintf(stderr, "usage: bare_proc_scan [SECONDS]\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = [](int) { stopping = 1; };
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    const long intervalNs = static_cast<long>(seconds * 1e9);
    std::unordered_map<int, Held> held;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (!stopping) {
        scan(held);
        deadline.tv_nsec += intervalNs % 1000000000L;
        deadline.tv_sec += intervalNs / 1000000000L + deadline.tv_nsec / 1000000000L;
        deadline.tv_nsec %= 1000000000L;
        while (!stopping && ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
    for (auto& [pid, entry] : held) {
        if (entry.fd >= 0) ::close(entry.fd);
    }
    return 0;
}
