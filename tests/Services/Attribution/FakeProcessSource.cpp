/*
 * Keeps a process table in memory that tests fill and change directly, and answers the process
 * queries from it. Public methods take the mutex for the length of the call, and the queries look
 * the pid up through find(), which relies on that lock. Listings and the reads of CPU time,
 * record, name and arguments are counted before the lookup, so a read that yields nothing counts
 * too.
 */
#include "Services/Attribution/FakeProcessSource.h"

#include <cmath>

namespace pelmox::test {

// Adding a pid again replaces its whole entry, which is how a test models a reused pid; the read
// counters carry on. The returned reference outlives the lock, and stays valid until the pid is
// removed because std::map does not move its nodes.
FakeProcess& FakeProcessSource::add(std::int32_t pid, const std::string& name, std::int32_t parent,
                                    std::uint64_t start) {
    std::lock_guard lock(mutex_);
    FakeProcess& process = processes_[pid];
    process = FakeProcess{};
    process.name = name;
    // Linux keeps at most 15 characters of a command name, so the record is cut while the title
    // stays whole.
    process.info = ProcessInfo{start, name.substr(0, 15), parent, false};
    return process;
}

// Throws std::out_of_range for an unknown pid. Edits through the reference happen after the lock
// is released.
FakeProcess& FakeProcessSource::at(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    return processes_.at(pid);
}

void FakeProcessSource::remove(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    processes_.erase(pid);
}

void FakeProcessSource::burn(std::int32_t pid, double seconds) {
    std::lock_guard lock(mutex_);
    auto& cpu = processes_.at(pid).cpuTimeNs;
    // An absent CPU time counts as 0, so burning makes it readable again. Rounding keeps a product
    // just under a whole nanosecond from losing one.
    cpu = cpu.value_or(0) + static_cast<std::uint64_t>(std::llround(seconds * 1e9));
}

void FakeProcessSource::failListing(bool fail) {
    std::lock_guard lock(mutex_);
    failListing_ = fail;
}

int FakeProcessSource::listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

int FakeProcessSource::argumentReads() const {
    std::lock_guard lock(mutex_);
    return argumentReads_;
}

int FakeProcessSource::nameReads() const {
    std::lock_guard lock(mutex_);
    return nameReads_;
}

int FakeProcessSource::cpuTimeReads(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    const auto found = cpuTimeReads_.find(pid);
    // A pid that was never read answers 0 without gaining an entry.
    return found == cpuTimeReads_.end() ? 0 : found->second;
}

int FakeProcessSource::infoReads(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    const auto found = infoReads_.find(pid);
    return found == infoReads_.end() ? 0 : found->second;
}

std::optional<std::vector<std::int32_t>> FakeProcessSource::listPids() {
    std::lock_guard lock(mutex_);
    ++listings_;
    if (failListing_) return std::nullopt;
    std::vector<std::int32_t> pids;
    for (const auto& [pid, process] : processes_) pids.push_back(pid);
    return pids;
}

std::optional<std::uint64_t> FakeProcessSource::cpuTimeNs(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    ++cpuTimeReads_[pid];
    const auto* process = find(pid);
    // Nothing comes back both for an unknown pid and for a known one whose CPU time was reset.
    return process ? process->cpuTimeNs : std::nullopt;
}

std::optional<ProcessInfo> FakeProcessSource::info(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    ++infoReads_[pid];
    const auto* process = find(pid);
    return process ? process->info : std::nullopt;
}

std::optional<std::string> FakeProcessSource::name(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    ++nameReads_;
    const auto* process = find(pid);
    return process ? process->name : std::nullopt;
}

std::optional<std::vector<std::string>> FakeProcessSource::arguments(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    ++argumentReads_;
    const auto* process = find(pid);
    return process ? process->arguments : std::nullopt;
}

std::optional<std::string> FakeProcessSource::executablePath(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    const auto* process = find(pid);
    return process ? process->executablePath : std::nullopt;
}

// The caller must hold mutex_, which is not recursive: locking here again would deadlock.
const FakeProcess* FakeProcessSource::find(std::int32_t pid) const {
    const auto found = processes_.find(pid);
    return found == processes_.end() ? nullptr : &found->second;
}

}  // namespace pelmox::test
