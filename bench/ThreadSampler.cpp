// Measures running processes side by side (bench/side-by-side.sh): their CPU time from every
// thread's schedstat (nanoseconds on the CPU) and their thread wakes (times a thread went to
// sleep and was woken: its voluntary context switches), window by window, all processes over the
// same windows; also how often threads were scheduled in at all ("runs": wakes and returns after
// preemption). Threads that start within a window count from zero; a thread that ends within
// one keeps what was seen of it at the last sample (every 250 ms).
//
//   thread_sampler [--threads] WINDOW_SECONDS WINDOWS LABEL=PID...
//
// Prints one line per window and process, "window K LABEL CPU_MS WAKES RUNS", and with --threads
// one line per thread name as well, "thread K LABEL NAME CPU_MS WAKES RUNS". Not part of the
// product.

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct ThreadCounts {
    std::string name;
    unsigned long long cpuNs = 0;
    unsigned long long wakes = 0;
    unsigned long long runs = 0;
};

using Threads = std::map<int, ThreadCounts>;

struct Watched {
    std::string label;
    int pid = 0;
    Threads atStart;  // the window's start
    Threads last;     // the latest sample
};

bool readText(const std::string& path, char* buffer, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return false;
    const std::size_t count = std::fread(buffer, 1, size - 1, file);
    std::fclose(file);
    buffer[count] = '\0';
    return count > 0;
}

Threads sample(int pid) {
    Threads threads;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(taskDir.c_str());
    if (dir == nullptr) return threads;
    char text[4096];
    while (const dirent* entry = ::readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        const std::string base = taskDir + "/" + entry->d_name;
        ThreadCounts counts;
        if (!readText(base + "/schedstat", text, sizeof text)) continue;
        unsigned long long waiting = 0;
        if (std::sscanf(text, "%llu %llu %llu", &counts.cpuNs, &waiting, &counts.runs) != 3) continue;
        if (readText(base + "/status", text, sizeof text)) {
            if (const char* line = std::strstr(text, "\nvoluntary_ctxt_switches:")) {
                counts.wakes = std::strtoull(line + std::strlen("\nvoluntary_ctxt_switches:"), nullptr, 10);
            }
        }
        if (readText(base + "/comm", text, sizeof text)) {
            text[std::strcspn(text, "\n")] = '\0';
            counts.name = text;
        }
        threads[tid] = counts;
    }
    ::closedir(dir);
    return threads;
}

// Keeps what was last seen of threads that have ended, so their share of the window is not lost.
void merge(Threads& last, const Threads& now) {
    for (const auto& [tid, counts] : now) last[tid] = counts;
}

void sleepUntil(const timespec& deadline) {
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
}

timespec plusMs(timespec time, long ms) {
    time.tv_nsec += (ms % 1000) * 1000000L;
    time.tv_sec += ms / 1000 + time.tv_nsec / 1000000000L;
    time.tv_nsec %= 1000000000L;
    return time;
}

void report(int window, Watched& watched, bool perThread) {
    ThreadCounts total;
    std::map<std::string, ThreadCounts> byName;
    for (const auto& [tid, counts] : watched.last) {
        const auto start = watched.atStart.find(tid);
        const ThreadCounts zero;
        const ThreadCounts& before = start == watched.atStart.end() ? zero : start->second;
        for (ThreadCounts* sum : {&total, &byName[counts.name]}) {
            sum->cpuNs += counts.cpuNs - before.cpuNs;
            sum->wakes += counts.wakes - before.wakes;
            sum->runs += counts.runs - before.runs;
        }
    }
    std::printf("window %d %s %.3f %llu %llu\n", window, watched.label.c_str(), static_cast<double>(total.cpuNs) / 1e6,
                total.wakes, total.runs);
    if (perThread) {
        for (const auto& [name, sums] : byName) {
            if (sums.runs == 0) continue;
            std::string spaceless = name;
            for (char& c : spaceless) {
                if (c == ' ') c = '_';
            }
            std::printf("thread %d %s %s %.3f %llu %llu\n", window, watched.label.c_str(), spaceless.c_str(),
                        static_cast<double>(sums.cpuNs) / 1e6, sums.wakes, sums.runs);
        }
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool perThread = argc > 1 && std::strcmp(argv[1], "--threads") == 0;
    if (perThread) ++first;
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: thread_sampler [--threads] WINDOW_SECONDS WINDOWS LABEL=PID...\n");
        return 2;
    }
    const long windowMs = static_cast<long>(std::atof(argv[first]) * 1000);
    const int windows = std::atoi(argv[first + 1]);
    std::vector<Watched> watched;
    for (int i = first + 2; i < argc; ++i) {
        const char* equals = std::strchr(argv[i], '=');
        if (equals == nullptr || windowMs <= 0 || windows <= 0) {
            std::fprintf(stderr, "thread_sampler: bad argument %s\n", argv[i]);
            return 2;
        }
        watched.push_back({std::string(argv[i], static_cast<std::size_t>(equals - argv[i])), std::atoi(equals + 1), {}, {}});
    }
    constexpr long stepMs = 250;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    for (auto& w : watched) w.atStart = w.last = sample(w.pid);
    for (int window = 1; window <= windows; ++window) {
        for (long elapsed = stepMs; elapsed <= windowMs; elapsed += stepMs) {
            sleepUntil(plusMs(now, elapsed));
            for (auto& w : watched) merge(w.last, sample(w.pid));
        }
        now = plusMs(now, windowMs);
        for (auto& w : watched) {
            report(window, w, perThread);
            w.atStart = w.last = sample(w.pid);
        }
    }
    return 0;
}
