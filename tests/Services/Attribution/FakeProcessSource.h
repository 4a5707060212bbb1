#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/ProcessSource.h"

namespace pelmox::test {

// One process of the fake table. Absent facts answer "nothing", as an unreadable process would.
struct FakeProcess {
    std::optional<std::uint64_t> cpuTimeNs = 0;
    std::optional<ProcessInfo> info = ProcessInfo{};
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> arguments;
    std::optional<std::string> executablePath;
};

// An in-memory process table; pids list in ascending order. Counts the reads of argument vectors,
// names, CPU times and records so tests can see what a cache saved. Thread-safe.
class FakeProcessSource final : public ProcessSource {
  public:
    // A process named `name` (title and command name), child of `parent`, started at `start`.
    FakeProcess& add(std::int32_t pid, const std::string& name, std::int32_t parent = 1,
                     std::uint64_t start = 1000);
    FakeProcess& at(std::int32_t pid);
    void remove(std::int32_t pid);
    // Adds CPU time to a process.
    void burn(std::int32_t pid, double seconds);
    void failListing(bool fail);

    int listings() const;
    int argumentReads() const;
    int nameReads() const;
    int cpuTimeReads(std::int32_t pid) const;
    int infoReads(std::int32_t pid) const;

    std::optional<std::vector<std::int32_t>> listPids() override;
    std::optional<std::uint64_t> cpuTimeNs(std::int32_t pid) override;
    std::optional<ProcessInfo> info(std::int32_t pid) override;
    std::optional<std::string> name(std::int32_t pid) override;
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override;
    std::optional<std::string> executablePath(std::int32_t pid) override;

  private:
    const FakeProcess* find(std::int32_t pid) const;

    mutable std::mutex mutex_;
    std::map<std::int32_t, FakeProcess> processes_;
    bool failListing_ = false;
    int listings_ = 0;
    int argumentReads_ = 0;
    int nameReads_ = 0;
    std::map<std::int32_t, int> cpuTimeReads_;
    std::map<std::int32_t, int> infoReads_;
};

}  // namespace pelmox::test
