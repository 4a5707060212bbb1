/*
 * Turns the growth of cumulative CPU times between scans into a ranked process list and per-agent
 * sums. Both fetch methods go through snapshot, which answers from the cache or scans while
 * holding refreshMutex_. Within a system scan, measure yields the candidates, which are sorted,
 * totalled, classified, summed by agent and only then named, so the filtering of names changes
 * neither the total nor the agents. The samples and the power reading have their own mutexes,
 * taken briefly inside refreshMutex_; keep that order.
 */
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

// Exact, case-sensitive match on the whole name.
bool isExcluded(std::string_view name) {
    return std::ranges::find(kExcludedNames, name) != std::end(kExcludedNames);
}

// Splits power in proportion to CPU: 50% out of a total of 200% with a 12 W package gives 3 W.
std::optional<double> share(double cpuPercent, double totalCpuPercent,
                            std::optional<double> packageWatts) {
    // A total of zero would make the division below meaningless, so the share is absent rather
    // than 0 W.
    if (!packageWatts || totalCpuPercent <= 0) return std::nullopt;
    return cpuPercent / totalCpuPercent * *packageWatts;
}

// An empty prefix matches every text, so callers rule out empty names first.
bool beginsCaseInsensitively(std::string_view text, std::string_view prefix) {
    return asciiLowercased(text).starts_with(asciiLowercased(prefix));
}

double secondsIn(WallTime::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

// Members initialise in the order the class declares them: scanReads_ is built from source_,
// because the parameter has been moved from by then, and classifier_ needs scanReads_ to exist
// already. A null clock falls back to the system one.
TopProcessesService::TopProcessesService(std::shared_ptr<ProcessSource> source,
                                         std::shared_ptr<Clock> clock,
                                         SnapshotProvider snapshotProvider)
    : source_(std::move(source)),
      clock_(clock ? std::move(clock) : Clock::system()),
      snapshotProvider_(std::move(snapshotProvider)),
      scanReads_(std::make_shared<ScanReadMemo>(source_)),
      classifier_(scanReads_) {}

// Scanning for at least eight lets a small request fill a cache that serves later ones: fetch(3)
// scans with 8 and cuts its own copy to 3 rows. A negative limit gives an empty list.
std::vector<TopProcess> TopProcessesService::fetch(int limit) {
    auto top = snapshot(std::max(limit, kMinimumScanLimit)).top;
    top.resize(std::min(top.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return top;
}

// The agents do not depend on the limit, so the smallest scan will do and a cached scan made with
// any larger limit serves as well.
std::vector<AIAgentUsage> TopProcessesService::fetchAIAgentUsage() {
    return snapshot(kMinimumScanLimit).agents;
}

// The new value shows from the next scan on; a cached snapshot keeps the watts it was computed
// with.
void TopProcessesService::updateCPUPackageWatts(std::optional<double> watts) {
    if (watts && !(std::isfinite(*watts) && *watts >= 0)) watts.reset();
    std::lock_guard lock(powerMutex_);
    cpuPackageWatts_ = watts;
}

std::optional<double> TopProcessesService::measuredCPUPackageWatts() const {
    std::lock_guard lock(powerMutex_);
    return cpuPackageWatts_;
}

// The lock is held through the scan, so a second caller waits and then usually finds the fresh
// result in the cache.
TopProcessesService::Snapshot TopProcessesService::snapshot(int limit) {
    std::lock_guard lock(refreshMutex_);
    const WallTime now = clock_->now();
    // A cache made with limit 8 cannot answer 20, but one made with 20 answers 8. A clock that was
    // set back makes the cache count as expired, since its age would otherwise be negative.
    if (cacheTimestamp_ && cachedLimit_ >= limit && now >= *cacheTimestamp_ &&
        now - *cacheTimestamp_ < kCacheTTL) {
        return cached_;
    }
    cached_ = snapshotProvider_ ? snapshotProvider_(limit) : fetchFromSystem(limit);
    // The time from before the scan is kept, so the cache's age includes the scan's own duration.
    // Empty results are cached too.
    cacheTimestamp_ = now;
    cachedLimit_ = limit;
    return cached_;
}

TopProcessesService::Snapshot TopProcessesService::fetchFromSystem(int limit) {
    const auto listed = source_->listPids();
    // Leaving before anything is taken out keeps the earlier samples, names and scan time, so the
    // next successful scan can still measure against them.
    if (!listed || listed->empty()) return {};
    const WallTime now = clock_->now();
    // Only scans touch the samples and names, one at a time under refreshMutex_: they are
    // taken out and put back rather than copied.
    Samples previousSamples;
    Samples samples;
    Names previousNames;
    std::optional<WallTime> previousScan;
    {
        // From here until the block at the end the members are empty. A return added in between
        // would lose the samples, and the next scan would find no rates.
        std::lock_guard lock(samplesMutex_);
        previousSamples.swap(previousSamples_);
        samples.swap(spareSamples_);
        previousNames.swap(nameCache_);
        previousScan = previousScan_;
    }
    std::span<const std::int32_t> pids = *listed;
    // measure walks the listing and the previous samples side by side, which works only if both
    // ascend. The listing itself is const, so it is sorted in a reused buffer.
    if (!std::ranges::is_sorted(pids)) {
        sortedPids_.assign(pids.begin(), pids.end());
        std::ranges::sort(sortedPids_);
        pids = sortedPids_;
    }
    // The spare vector still holds an older scan's entries; clearing drops them but keeps the
    // storage.
    samples.clear();
    samples.reserve(pids.size());
    std::vector<Candidate> candidates;
    measure(pids, now, previousScan, previousSamples, samples, candidates);
    // Candidates arrive in ascending pid order, so the stable sort leaves equal percentages in
    // that order.
    std::ranges::stable_sort(candidates, std::ranges::greater{}, &Candidate::cpuPercent);

    double totalCpuPercent = 0;
    for (const auto& candidate : candidates) totalCpuPercent += candidate.cpuPercent;
    // Read once, so that rows and agents of one snapshot are apportioned from the same wattage.
    const auto packageWatts = measuredCPUPackageWatts();

    // Parallel vectors: the same index in both stands for the same candidate.
    std::vector<std::int32_t> candidatePids;
    std::vector<std::optional<ProcessInfo>> candidateInfos;
    candidatePids.reserve(candidates.size());
    candidateInfos.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        candidatePids.push_back(candidate.pid);
        candidateInfos.push_back(candidate.info);
    }
    const auto agentByPid = classifier_.classify(candidatePids, candidateInfos);

    Snapshot result;
    result.agents = aggregateAIUsage(candidates, agentByPid, totalCpuPercent, packageWatts);
    // Starts empty and receives only the names looked up in this scan, so entries of ended or
    // unreached processes drop out by themselves.
    Names names;
    result.top = name(candidates, limit, totalCpuPercent, packageWatts, previousNames, names);
    // Must follow both the classifier and the naming, which share these reads; kept longer, they
    // could describe an earlier owner of a reused pid.
    scanReads_->clear();

    std::lock_guard lock(samplesMutex_);
    // This scan's samples become the previous ones, and the storage of the old previous ones
    // becomes the spare. The scan time changes under the same lock so that it matches them.
    previousSamples_.swap(samples);
    spareSamples_.swap(previousSamples);
    nameCache_ = std::move(names);
    previousScan_ = now;
    return result;
}

// Records every readable pid in `next`, both in ascending pid order; a candidate is a pid that
// used CPU since a previous sample younger than the horizon. A lower CPU time than before means
// the pid was reused. A quiet pid due to be skipped keeps its sample unread; when read again,
// what it used counts over the time since the previous scan.
void TopProcessesService::measure(std::span<const std::int32_t> pids, WallTime now,
                                  std::optional<WallTime> previousScan, const Samples& previous,
                                  Samples& next, std::vector<Candidate>& candidates) {
    auto before = previous.begin();
    for (const std::int32_t pid : pids) {
        if (pid <= 0) continue;
        while (before != previous.end() && before->pid < pid) ++before;
        const ProcSample* known = before != previous.end() && before->pid == pid ? &*before : nullptr;
        if (known && staysUnread(*known, now, previousScan)) {
            ProcSample& carried = next.emplace_back(*known);
            --carried.skipScans;
            carried.skipped = true;
            continue;
        }
        const auto cpuTimeNs = source_->cpuTimeNs(pid);
        // Without a sample the pid counts as new next time and needs two further successful reads
        // for a rate.
        if (!cpuTimeNs) continue;
        // Recorded before the checks below, so each early exit still leaves a fresh baseline with
        // the quiet counters at zero.
        ProcSample& sample = next.emplace_back(ProcSample{pid, *cpuTimeNs, now});
        if (!known) continue;
        const double sinceRead = secondsIn(now - known->timestamp);
        if (sinceRead <= 0 || sinceRead >= secondsIn(kStaleSampleHorizon)) continue;
        // Also keeps the unsigned subtraction below from wrapping round.
        if (*cpuTimeNs < known->cpuTimeNs) continue;
        if (*cpuTimeNs == known->cpuTimeNs) {
            sample.quietReads = known->quietReads + 1;
            sample.skipScans = quietSkips(sample.quietReads);
            continue;
        }
        // Read at 0 s, skipped at 10, 20 and 30 s, then read at 40 s with 1 s of new CPU time:
        // counted over the 10 s since the previous scan this is 10%, not the 2.5% of the whole
        // gap.
        const double elapsed = known->skipped && previousScan && *previousScan < now
                                   ? secondsIn(now - *previousScan)
                                   : sinceRead;
        const double cpuPercent =
            static_cast<double>(*cpuTimeNs - known->cpuTimeNs) / (elapsed * 1e9) * 100;
        // The record only for processes that ran: most of a scan's are quiet.
        candidates.push_back(Candidate{pid, cpuPercent, source_->info(pid)});
    }
}

// Skipped while scans remain to skip and the scan after this one, a gap as long as the last
// away, would still come within kMaxUnreadAge of the last read.
bool TopProcessesService::staysUnread(const ProcSample& sample, WallTime now,
                                      std::optional<WallTime> previousScan) {
    if (sample.skipScans <= 0 || !previousScan || *previousScan > now) return false;
    // With scans 20 s apart, a sample 60 s old stays unread (60 + 20 = 80), while one 80 s old is
    // read (80 + 20 = 100).
    return (now - sample.timestamp) + (now - *previousScan) < kMaxUnreadAge;
}

// Three scans after the second quiet read in a row, twice as many after each further one.
int TopProcessesService::quietSkips(int quietReads) {
    if (quietReads < kQuietReadsBeforeSkipping) return 0;
    int skips = kQuietSkippedScans;
    // Two quiet reads give 3 skipped scans, three give 6, four or more give 12. Stopping at the
    // maximum keeps a long quiet run from overflowing the product.
    for (int extra = quietReads - kQuietReadsBeforeSkipping; extra > 0 && skips < kMaxQuietSkippedScans;
         --extra) {
        skips *= 2;
    }
    return std::min(skips, kMaxQuietSkippedScans);
}

std::vector<TopProcess> TopProcessesService::name(std::span<const Candidate> candidates, int limit,
                                                  double totalCpuPercent,
                                                  std::optional<double> packageWatts,
                                                  const Names& previous, Names& next) {
    std::vector<TopProcess> top;
    const auto wanted = static_cast<std::size_t>(std::max(limit, 0));
    for (const auto& candidate : candidates) {
        // Counts rows, not candidates, so an unlisted process does not use up a place.
        if (top.size() >= wanted) break;
        const auto name = listedName(candidate, previous, next);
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
// read is named afresh and not remembered. The record is the one the scan read.
std::optional<std::string> TopProcessesService::listedName(const Candidate& candidate,
                                                           const Names& previous, Names& next) {
    const std::int32_t pid = candidate.pid;
    const auto& info = candidate.info;
    std::optional<std::string> name;
    if (info) {
        const auto cached = previous.find(pid);
        if (cached != previous.end() && cached->second.startTime == info->startTime) {
            name = cached->second.name;
        }
    }
    if (!name) name = readName(pid, info);
    if (!name) return std::nullopt;
    // Stored before the exclusion test, so an excluded process need not have its name read again
    // in the next scan either.
    if (info) next[pid] = NameEntry{info->startTime, *name};
    if ((info && info->kernelThread) || isExcluded(*name)) return std::nullopt;
    return name;
}

// Without a title there is no name, and the process is left out of the list; a missing or empty
// argument vector only removes one hint.
std::optional<std::string> TopProcessesService::readName(std::int32_t pid,
                                                         const std::optional<ProcessInfo>& info) {
    const auto title = scanReads_->name(pid);
    if (!title) return std::nullopt;
    std::optional<std::string> argv0Basename;
    if (const auto argv = scanReads_->arguments(pid); argv && !argv->empty()) {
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
        // Processes without an agent are passed over here, but their CPU is still part of the
        // total.
        if (agent == agentByPid.end()) continue;
        auto& usage = byAgent[agent->second];
        usage.agentId = agent->second;
        usage.cpuPercent += candidate.cpuPercent;
        usage.processCount += 1;
    }
    std::vector<AIAgentUsage> usages;
    usages.reserve(byAgent.size());
    for (auto& [id, usage] : byAgent) {
        // Two processes of one agent with 30% and 20%, out of a total of 100% and 10 W, give 50%
        // and 5 W.
        usage.estimatedWatts = share(usage.cpuPercent, totalCpuPercent, packageWatts);
        usages.push_back(std::move(usage));
    }
    // The map yields agents by ascending id, which the stable sort keeps for equal percentages.
    std::ranges::stable_sort(usages, std::ranges::greater{}, &AIAgentUsage::cpuPercent);
    return usages;
}

// Title "Tool Helper" with argv[0] "tool" stays as it is, since it says more; title "1.2.3" with
// "tool" becomes "tool".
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
