// Measures running processes side by side (bench/side-by-side.sh): their CPU time and thread wakes
// from every thread's schedstat (nanoseconds on the CPU, times scheduled in), window by window,
// all processes over the same windows. Threads that start within a window count from zero; a
// thread that ends within one keeps what was seen of it at the last sample (every 250 ms).
//
//   thread_sampler [--threads] WINDOW_SECONDS WINDOWS LABEL=PID...
//
// Prints one line per window and process, "window K LABEL CPU_MS WAKES", and with --threads one
// line per thread name as well, "thread K LABEL NAME CPU_MS WAKES". Not part of the product.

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
    char text[256];
    while (const dirent* entry = ::readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        const std::string base = taskDir + "/" + entry->d_name;
        ThreadCounts counts;
        if (!readText(base + "/schedstat", text, sizeof text)) continue;
        unsigned long long waiting = 0;
        if (std::sscanf(text, "%llu %llu %llu", &counts.cpuNs, &waiting, &counts.wakes) != 3) continue;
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
    unsigned long long cpu = 0;
    unsigned long long wakes = 0;
    std::map<std::string, std::pair<unsigned long long, unsigned long long>> byName;
    for (const auto& [tid, counts] : watched.last) {
        const auto start = watched.atStart.find(tid);
        const unsigned long long cpu0 = start == watched.atStart.end() ? 0 : start->second.cpuNs;
        const unsigned long long wakes0 = start == watched.atStart.end() ? 0 : start->second.wakes;
        cpu += counts.cpuNs - cpu0;
        wakes += counts.wakes - wakes0;
        auto& named = byName[counts.name];
        named.first += counts.cpuNs - cpu0;
        named.second += counts.wakes - wakes0;
    }
    std::printf("window %d %s %.3f %llu\n", window, watched.label.c_str(), static_cast<double>(cpu) / 1e6, wakes);
    if (perThread) {
        for (const auto& [name, totals] : byName) {
            if (totals.second == 0) continue;
            std::string spaceless = name;
            for (char& c : spaceless) {
                if (c == ' ') c = '_';
            }
            std::printf("thread %d %s %s %.3f %llu\n", window, watched.label.c_str(), spaceless.c_str(),
                        static_cast<double>(totals.first) / 1e6, totals.second);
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
