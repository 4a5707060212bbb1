// One scan of the top-process sampler: over this machine's real process table, and over a
// synthetic table of 1,000 and 5,000 processes that all used CPU since the previous scan (the
// worst case: every process is a candidate and is classified). "Warm" keeps the name and
// attribution caches from scan to scan, as the running application does; "cold" gives every
// process a new start time before each scan, so every cache misses. Goal: under 5 ms for 1,000
// processes warm.
//
// The sampler's clock is virtual and moves 10 s per scan, so every call is a fresh scan.
//
// The bare reference for a scan of the real table: list /proc and read every process's stat file
// once (open, read, close), nothing kept from one pass to the next.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/System/LinuxProcessSource.h"
#include "Services/Attribution/TopProcessesService.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Processes 2...n+1 in a shallow tree (each the child of pid / 8), one in fifty a node process
// running an agent script; each burns a little CPU on every CPU-time read.
class SyntheticProcessSource final : public ProcessSource {
  public:
    explicit SyntheticProcessSource(int count) {
        for (int i = 0; i < count; ++i) {
            const std::int32_t pid = i + 2;
            Process process;
            process.name = i % 50 == 0 ? "node" : "worker-" + std::to_string(i);
            process.parent = pid / 8 < 2 ? 1 : pid / 8;
            process.arguments = i % 50 == 0
                                    ? std::vector<std::string>{"node", "/usr/local/bin/claude"}
                                    : std::vector<std::string>{"/usr/bin/" + process.name, "--serve"};
            processes_.push_back(std::move(process));
        }
    }

    // Every process restarts: a new start time for each.
    void restartAll() { ++generation_; }

    std::optional<std::vector<std::int32_t>> listPids() override {
        std::vector<std::int32_t> pids;
        pids.reserve(processes_.size());
        for (std::size_t i = 0; i < processes_.size(); ++i) pids.push_back(static_cast<std::int32_t>(i + 2));
        return pids;
    }
    std::optional<std::uint64_t> cpuTimeNs(std::int32_t pid) override {
        auto* process = find(pid);
        if (!process) return std::nullopt;
        process->cpuTimeNs += 1'000'000 + static_cast<std::uint64_t>(pid) * 1000;
        return process->cpuTimeNs;
    }
    std::optional<ProcessInfo> info(std::int32_t pid) override {
        const auto* process = find(pid);
        if (!process) return std::nullopt;
        return ProcessInfo{1000 + generation_, process->name.substr(0, 15), process->parent, false};
    }
    std::optional<std::string> name(std::int32_t pid) override {
        const auto* process = find(pid);
        return process ? std::optional(process->name) : std::nullopt;
    }
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override {
        const auto* process = find(pid);
        return process ? std::optional(process->arguments) : std::nullopt;
    }
    std::optional<std::string> executablePath(std::int32_t) override { return std::nullopt; }

  private:
    struct Process {
        std::string name;
        std::int32_t parent = 1;
        std::vector<std::string> arguments;
        std::uint64_t cpuTimeNs = 0;
    };
    Process* find(std::int32_t pid) {
        const auto index = static_cast<std::size_t>(pid - 2);
        return pid >= 2 && index < processes_.size() ? &processes_[index] : nullptr;
    }

    std::vector<Process> processes_;
    std::uint64_t generation_ = 0;
};

void scan(benchmark::State& state, const std::shared_ptr<ProcessSource>& source,
          const std::function<void()>& beforeEach) {
    auto clock = std::make_shared<VirtualClock>();
    TopProcessesService sampler(source, clock);
    sampler.updateCPUPackageWatts(12.0);
    sampler.fetch(8);
    for (auto _ : state) {
        if (beforeEach) {
            state.PauseTiming();
            beforeEach();
            state.ResumeTiming();
        }
        clock->advance(10s);
        benchmark::DoNotOptimize(sampler.fetch(8));
    }
}

void BM_ScanRealProcessTable(benchmark::State& state) {
    auto source = std::make_shared<LinuxProcessSource>();
    state.counters["processes"] = static_cast<double>(source->listPids().value_or(std::vector<std::int32_t>{}).size());
    scan(state, source, nullptr);
}
BENCHMARK(BM_ScanRealProcessTable)->Unit(benchmark::kMillisecond);

// The two halves of a scan's reading of the real table: the listing, and the CPU times of
// every listed process.
void BM_ListRealProcesses(benchmark::State& state) {
    LinuxProcessSource source;
    for (auto _ : state) benchmark::DoNotOptimize(source.listPids());
}
BENCHMARK(BM_ListRealProcesses)->Unit(benchmark::kMicrosecond);

void BM_CpuTimesRealProcesses(benchmark::State& state) {
    LinuxProcessSource source;
    const auto pids = source.listPids().value_or(std::vector<std::int32_t>{});
    state.counters["processes"] = static_cast<double>(pids.size());
    for (auto _ : state) {
        for (const auto pid : pids) benchmark::DoNotOptimize(source.cpuTimeNs(pid));
    }
}
BENCHMARK(BM_CpuTimesRealProcesses)->Unit(benchmark::kMicrosecond);

void BM_BareStatReadOfEveryProcess(benchmark::State& state) {
    std::size_t processes = 0;
    for (auto _ : state) {
        processes = 0;
        DIR* proc = ::opendir("/proc");
        if (!proc) {
            state.SkipWithError("/proc unreadable");
            return;
        }
        char path[sizeof(dirent::d_name) + 16];  // room for any entry name
        char buffer[1024];
        while (const dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
            std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
            ++processes;
        }
        ::closedir(proc);
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_BareStatReadOfEveryProcess)->Unit(benchmark::kMillisecond);

void BM_ScanSyntheticWarm(benchmark::State& state) {
    scan(state, std::make_shared<SyntheticProcessSource>(static_cast<int>(state.range(0))), nullptr);
}
BENCHMARK(BM_ScanSyntheticWarm)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ScanSyntheticCold(benchmark::State& state) {
    auto source = std::make_shared<SyntheticProcessSource>(static_cast<int>(state.range(0)));
    scan(state, source, [&source] { source->restartAll(); });
}
BENCHMARK(BM_ScanSyntheticCold)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
