#include "Services/Attribution/TopProcessesService.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Models/TextCase.h"
#include "Services/Attribution/PathComponent.h"

namespace pelmox {
namespace {

// Names of processes never listed: the Mac kernel's and our own privileged helper's.
constexpr std::string_view kExcludedNames[] = {"kernel_task", "PelmoxHelper"};

bool isExcluded(std::string_view name) {
    return std::ranges::find(kExcludedNames, name) != std::end(kExcludedNames);
}

std::optional<double> share(double cpuPercent, double totalCpuPercent,
                            std::optional<double> packageWatts) {
    if (!packageWatts || totalCpuPercent <= 0) return std::nullopt;
    return cpuPercent / totalCpuPercent * *packageWatts;
}

bool beginsCaseInsensitively(std::string_view text, std::string_view prefix) {
    return asciiLowercased(text).starts_with(asciiLowercased(prefix));
}

double secondsIn(WallTime::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

TopProcessesService::TopProcessesService(std::shared_ptr<ProcessSource> source,
                                         std::shared_ptr<Clock> clock,
                                         SnapshotProvider snapshotProvider)
    : source_(std::move(source)),
      clock_(clock ? std::move(clock) : Clock::system()),
      snapshotProvider_(std::move(snapshotProvider)),
      classifier_(source_) {}

std::vector<TopProcess> TopProcessesService::fetch(int limit) {
    auto top = snapshot(std::max(limit, kMinimumScanLimit)).top;
    top.resize(std::min(top.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return top;
}

std::vector<AIAgentUsage> TopProcessesService::fetchAIAgentUsage() {
    return snapshot(kMinimumScanLimit).agents;
}

void TopProcessesService::updateCPUPackageWatts(std::optional<double> watts) {
    if (watts && !(std::isfinite(*watts) && *watts >= 0)) watts.reset();
    std::lock_guard lock(powerMutex_);
    cpuPackageWatts_ = watts;
}

std::optional<double> TopProcessesService::measuredCPUPackageWatts() const {
    std::lock_guard lock(powerMutex_);
    return cpuPackageWatts_;
}

TopProcessesService::Snapshot TopProcessesService::snapshot(int limit) {
    std::lock_guard lock(refreshMutex_);
    const WallTime now = clock_->now();
    if (cacheTimestamp_ && cachedLimit_ >= limit && now >= *cacheTimestamp_ &&
        now - *cacheTimestamp_ < kCacheTTL) {
        return cached_;
    }
    cached_ = snapshotProvider_ ? snapshotProvider_(limit) : fetchFromSystem(limit);
    cacheTimestamp_ = now;
    cachedLimit_ = limit;
    return cached_;
}

TopProcessesService::Snapshot TopProcessesService::fetchFromSystem(int limit) {
    const auto pids = source_->listPids();
    if (!pids || pids->empty()) return {};
    const WallTime now = clock_->now();
    Samples previousSamples;
    Names previousNames;
    std::optional<WallTime> previousScan;
    {
        std::lock_guard lock(samplesMutex_);
        previousSamples = previousSamples_;
        previousNames = nameCache_;
        previousScan = previousScan_;
    }
    Samples samples;
    samples.reserve(pids->size());
    std::vector<Candidate> candidates = measure(*pids, now, previousScan, previousSamples, samples);
    std::ranges::stable_sort(candidates, std::ranges::greater{}, &Candidate::cpuPercent);

    double totalCpuPercent = 0;
    for (const auto& candidate : candidates) totalCpuPercent += candidate.cpuPercent;
    const auto packageWatts = measuredCPUPackageWatts();

    std::vector<std::int32_t> candidatePids;
    candidatePids.reserve(candidates.size());
    for (const auto& candidate : candidates) candidatePids.push_back(candidate.pid);
    const auto agentByPid = classifier_.classify(candidatePids);

    Snapshot result;
    result.agents = aggregateAIUsage(candidates, agentByPid, totalCpuPercent, packageWatts);
    Names names;
    result.top = name(candidates, limit, totalCpuPercent, packageWatts, previousNames, names);

    std::lock_guard lock(samplesMutex_);
    previousSamples_ = std::move(samples);
    nameCache_ = std::move(names);
    previousScan_ = now;
    return result;
}

// Records every readable pid in `next`; a candidate is a pid that used CPU since a previous
// sample younger than the horizon. A lower CPU time than before means the pid was reused. A
// quiet pid due to be skipped keeps its sample unread; when read again, what it used counts
// over the time since the previous scan.
std::vector<TopProcessesService::Candidate> TopProcessesService::measure(
    std::span<const std::int32_t> pids, WallTime now, std::optional<WallTime> previousScan,
    const Samples& previous, Samples& next) {
    std::vector<Candidate> candidates;
    for (const std::int32_t pid : pids) {
        if (pid <= 0) continue;
        const auto before = previous.find(pid);
        if (before != previous.end() && before->second.skipScans > 0) {
            ProcSample carried = before->second;
            --carried.skipScans;
            carried.skipped = true;
            next[pid] = carried;
            continue;
        }
        const auto cpu = source_->cpuTimeNs(pid);
        if (!cpu) continue;
        ProcSample& sample = next[pid] = ProcSample{*cpu, now};
        if (before == previous.end()) continue;
        const double sinceRead = secondsIn(now - before->second.timestamp);
        if (sinceRead <= 0 || sinceRead >= secondsIn(kStaleSampleHorizon)) continue;
        if (*cpu < before->second.cpuTimeNs) continue;
        if (*cpu == before->second.cpuTimeNs) {
            sample.quietReads = before->second.quietReads + 1;
            if (sample.quietReads >= kQuietReadsBeforeSkipping) sample.skipScans = kQuietSkippedScans;
            continue;
        }
        const double elapsed =
            before->second.skipped && previousScan && *previousScan < now ? secondsIn(now - *previousScan)
                                                                         : sinceRead;
        const double cpuPercent =
            static_cast<double>(*cpu - before->second.cpuTimeNs) / (elapsed * 1e9) * 100;
        candidates.push_back(Candidate{pid, cpuPercent});
    }
    return candidates;
}

std::vector<TopProcess> TopProcessesService::name(std::span<const Candidate> candidates, int limit,
                                                  double totalCpuPercent,
                                                  std::optional<double> packageWatts,
                                                  const Names& previous, Names& next) {
    std::vector<TopProcess> top;
    const auto wanted = static_cast<std::size_t>(std::max(limit, 0));
    for (const auto& candidate : candidates) {
        if (top.size() >= wanted) break;
        const auto name = listedName(candidate.pid, previous, next);
        if (!name) continue;
        TopProcess row;
        row.name = std::string(lastPathComponent(*name));
        row.cpuUsage = candidate.cpuPercent;
        row.estimatedWatts = share(candidate.cpuPercent, totalCpuPercent, packageWatts);
        top.push_back(std::move(row));
    }
    return top;
}

// Names are reused while the pid's start time is unchanged; a process whose record cannot be
// read is named afresh and not remembered.
std::optional<std::string> TopProcessesService::listedName(std::int32_t pid, const Names& previous,
                                                           Names& next) {
    const auto info = source_->info(pid);
    std::optional<std::string> name;
    if (info) {
        const auto cached = previous.find(pid);
        if (cached != previous.end() && cached->second.startTime == info->startTime) {
            name = cached->second.name;
        }
    }
    if (!name) name = readName(pid, info);
    if (!name) return std::nullopt;
    if (info) next[pid] = NameEntry{info->startTime, *name};
    if ((info && info->kernelThread) || isExcluded(*name)) return std::nullopt;
    return name;
}

std::optional<std::string> TopProcessesService::readName(std::int32_t pid,
                                                         const std::optional<ProcessInfo>& info) {
    const auto title = source_->name(pid);
    if (!title) return std::nullopt;
    std::optional<std::string> argv0Basename;
    if (const auto argv = source_->arguments(pid); argv && !argv->empty()) {
        argv0Basename = std::string(lastPathComponent(argv->front()));
    }
    return preferredProcessName(*title, info ? info->comm : std::nullopt, argv0Basename);
}

std::vector<AIAgentUsage> TopProcessesService::aggregateAIUsage(
    std::span<const Candidate> candidates, const AIAgentClassifier::Attribution& agentByPid,
    double totalCpuPercent, std::optional<double> packageWatts) {
    std::map<std::string, AIAgentUsage> byAgent;
    for (const auto& candidate : candidates) {
        const auto agent = agentByPid.find(candidate.pid);
        if (agent == agentByPid.end()) continue;
        auto& usage = byAgent[agent->second];
        usage.agentId = agent->second;
        usage.cpuPercent += candidate.cpuPercent;
        usage.processCount += 1;
    }
    std::vector<AIAgentUsage> usages;
    usages.reserve(byAgent.size());
    for (auto& [id, usage] : byAgent) {
        usage.estimatedWatts = share(usage.cpuPercent, totalCpuPercent, packageWatts);
        usages.push_back(std::move(usage));
    }
    std::ranges::stable_sort(usages, std::ranges::greater{}, &AIAgentUsage::cpuPercent);
    return usages;
}

std::string TopProcessesService::preferredProcessName(
    std::string_view title, const std::optional<std::string>& comm,
    const std::optional<std::string>& argv0Basename) {
    if (argv0Basename && !argv0Basename->empty()) {
        return beginsCaseInsensitively(title, *argv0Basename) ? std::string(title) : *argv0Basename;
    }
    if (comm && !comm->empty() && !beginsCaseInsensitively(title, *comm)) return *comm;
    return std::string(title);
}

}  // namespace pelmox
