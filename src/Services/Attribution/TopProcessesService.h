#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/System/ProcessSource.h"
#include "Services/Attribution/AIAgentClassifier.h"
#include "Services/Attribution/CPUPackagePowerSink.h"
#include "Services/Attribution/ScanReadMemo.h"
#include "Services/Attribution/TopProcess.h"

namespace pelmox {

// The one place that measures per-process CPU use. A scan reads the CPU time of every process,
// turns its growth since the previous scan into a CPU percentage, apportions the CPU package
// power (handed in after each reading) in proportion, names the busiest processes and sums the
// shares of the processes the classifier attributes to AI agents. A process needs two scans
// less than 120 s apart to get a rate, so the first scan is empty. Scans are cached for 10 s
// (for limits up to the cached one), so both energy trackers share one.
//
// Most processes sleep: one whose CPU time did not grow over two reads in a row is left unread
// for the next three scans, and for twice as many after each further quiet read, up to twelve;
// but never so long that its next read could fall near the 120 s horizon: a pid is read when
// the scan after this one would come 90 s or more after its last read. CPU time is cumulative,
// so nothing it uses is lost: the growth found at its next read counts in that scan, as if used
// since the scan before.
//
// Kernel threads, "kernel_task" and the privileged helper are never listed, but their CPU counts
// in the total that power is apportioned by. Argument vectors serve only to choose a process's
// name (the last component of argv[0]) and to classify it.
//
// Thread-safe: whole snapshots are serialised; updateCPUPackageWatts may come from any thread.
class TopProcessesService final : public CPUPackagePowerSink {
  public:
    struct Snapshot {
        std::vector<TopProcess> top;
        std::vector<AIAgentUsage> agents;
    };
    // Replaces the system scan (tests and previews).
    using SnapshotProvider = std::function<Snapshot(int limit)>;

    struct Candidate {
        std::int32_t pid = 0;
        double cpuPercent = 0;
        std::optional<ProcessInfo> info;  // as the scan read it
    };

    static constexpr auto kCacheTTL = std::chrono::seconds(10);
    static constexpr auto kStaleSampleHorizon = std::chrono::seconds(120);
    static constexpr int kMinimumScanLimit = 8;
    // Reads without CPU growth after which a process is skipped, and the scans it then skips.
    static constexpr int kQuietReadsBeforeSkipping = 2;
    static constexpr int kQuietSkippedScans = 3;
    static constexpr int kMaxQuietSkippedScans = 12;
    static constexpr auto kMaxUnreadAge = std::chrono::seconds(90);

    explicit TopProcessesService(std::shared_ptr<ProcessSource> source,
                                 std::shared_ptr<Clock> clock = Clock::system(),
                                 SnapshotProvider snapshotProvider = {});

    // The first max(limit, 0) processes of a scan made with max(limit, 8), busiest first.
    std::vector<TopProcess> fetch(int limit);
    // Every agent of the scan (not only those among the busiest processes), busiest first.
    std::vector<AIAgentUsage> fetchAIAgentUsage();

    // W of the efficiency plus performance cores; none (or a value that is not a finite,
    // non-negative number) clears it.
    void updateCPUPackageWatts(std::optional<double> watts) override;
    std::optional<double> measuredCPUPackageWatts() const;

    static std::vector<AIAgentUsage> aggregateAIUsage(
        std::span<const Candidate> candidates, const AIAgentClassifier::Attribution& agentByPid,
        double totalCpuPercent, std::optional<double> packageWatts);

    // The name a process is listed under: the title when it begins with argv[0]'s last path
    // component (case-insensitively), else that component; without one, the command name when
    // the title does not begin with it; else the title.
    static std::string preferredProcessName(std::string_view title,
                                            const std::optional<std::string>& comm,
                                            const std::optional<std::string>& argv0Basename);

  private:
    struct ProcSample {
        std::int32_t pid = 0;
        std::uint64_t cpuTimeNs = 0;
        WallTime timestamp;  // of the read
        int quietReads = 0;  // reads in a row without CPU growth
        int skipScans = 0;   // scans still to pass without reading it
        bool skipped = false;  // carried over from an earlier scan without a read
    };
    struct NameEntry {
        std::uint64_t startTime = 0;
        std::string name;  // before the last-path-component step
    };
    // In ascending pid order, so a scan walks the previous one alongside the listing; the two
    // vectors are kept from scan to scan and reused.
    using Samples = std::vector<ProcSample>;
    using Names = std::unordered_map<std::int32_t, NameEntry>;

    Snapshot snapshot(int limit);
    Snapshot fetchFromSystem(int limit);
    void measure(std::span<const std::int32_t> pids, WallTime now,
                 std::optional<WallTime> previousScan, const Samples& previous, Samples& next,
                 std::vector<Candidate>& candidates);
    static bool staysUnread(const ProcSample& sample, WallTime now,
                            std::optional<WallTime> previousScan);
    static int quietSkips(int quietReads);
    std::vector<TopProcess> name(std::span<const Candidate> candidates, int limit,
                                 double totalCpuPercent, std::optional<double> packageWatts,
                                 const Names& previous, Names& next);
    // The name of a candidate, or none when it is not to be listed.
    std::optional<std::string> listedName(const Candidate& candidate, const Names& previous,
                                          Names& next);
    std::optional<std::string> readName(std::int32_t pid, const std::optional<ProcessInfo>& info);

    const std::shared_ptr<ProcessSource> source_;
    const std::shared_ptr<Clock> clock_;
    const SnapshotProvider snapshotProvider_;

    std::mutex refreshMutex_;  // a whole snapshot; guards the cached pair
    Snapshot cached_;
    std::optional<WallTime> cacheTimestamp_;
    int cachedLimit_ = 0;

    std::mutex samplesMutex_;  // the samples and names of the previous scan
    Samples previousSamples_;
    Samples spareSamples_;      // the storage of the scan before, reused
    std::vector<std::int32_t> sortedPids_;  // for listings that are not in ascending order
    Names nameCache_;
    std::optional<WallTime> previousScan_;  // of the last scan that listed the processes

    mutable std::mutex powerMutex_;
    std::optional<double> cpuPackageWatts_;

    // The classifier's and the namer's reads of names and argument vectors, one per scan.
    const std::shared_ptr<ScanReadMemo> scanReads_;
    AIAgentClassifier classifier_;
};

}  // namespace pelmox
