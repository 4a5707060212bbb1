#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/System/ProcessSource.h"

namespace pelmox {

// A process source that remembers the names and argument vectors it read until clear(): within
// one scan the classifier and the namer ask for the same candidates', and reading another
// process's argument vector is among the dearest reads of the process table. Everything else
// is passed through. Thread-safe.
class ScanReadMemo final : public ProcessSource {
  public:
    explicit ScanReadMemo(std::shared_ptr<ProcessSource> source);

    // Forgets every remembered read (at the end of each scan: names change with an exec).
    void clear();

    std::optional<std::vector<std::int32_t>> listPids() override { return source_->listPids(); }
    std::optional<std::uint64_t> cpuTimeNs(std::int32_t pid) override { return source_->cpuTimeNs(pid); }
    std::optional<ProcessInfo> info(std::int32_t pid) override { return source_->info(pid); }
    std::optional<std::string> name(std::int32_t pid) override;
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override;
    std::optional<std::string> executablePath(std::int32_t pid) override {
        return source_->executablePath(pid);
    }

  private:
    const std::shared_ptr<ProcessSource> source_;
    std::mutex mutex_;
    std::unordered_map<std::int32_t, std::optional<std::string>> names_;
    std::unordered_map<std::int32_t, std::optional<std::vector<std::string>>> arguments_;
};

}  // namespace pelmox
