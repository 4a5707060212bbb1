/*
 * Tests TopProcessesService on an in-memory process table and a virtual clock, so CPU time and
 * elapsed time are exact and no test waits. Most tests follow one order: a first fetch records a
 * baseline, burn() adds CPU time, the clock advances, and the next fetch turns the growth into
 * rates. The expected figures are therefore plain sums, such as 5 s of CPU over 10 s giving 50.
 * Other tests count the reads of the fake source to show what the service caches or skips.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/Attribution/FakeProcessSource.h"
#include "Services/Attribution/TopProcessesService.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::FakeProcessSource;

class TopProcessesServiceTest : public ::testing::Test {
  protected:
    // A scan now, then `burn` applied over `elapsed`, then a second scan.
    std::vector<TopProcess> scanAfter(Duration elapsed, const std::map<std::int32_t, double>& burn,
                                      int limit = 8) {
        // The first fetch only records the baseline. The time passed must be at least 10 s, or the
        // second fetch answers from the cache, and under the 120 s at which a sample gives no
        // rate.
        sampler.fetch(limit);
        for (const auto& [pid, seconds] : burn) source->burn(pid, seconds);
        clock->advance(elapsed);
        return sampler.fetch(limit);
    }

    // Keeps the first row of a name and drops later ones, so tests that use it give their
    // processes distinct names.
    static std::map<std::string, TopProcess> byName(const std::vector<TopProcess>& rows) {
        std::map<std::string, TopProcess> named;
        for (const auto& row : rows) named.emplace(row.name, row);
        return named;
    }

    std::shared_ptr<FakeProcessSource> source = std::make_shared<FakeProcessSource>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Declared last because it is built from source and clock, and members are initialised in
    // order of declaration.
    TopProcessesService sampler{source, clock};
};

TEST_F(TopProcessesServiceTest, FirstScanIsEmptyAndRatesNeedTwoScansWithinTheCacheAge) {
    source->add(10, "firefox");
    EXPECT_TRUE(sampler.fetch(8).empty());
    source->burn(10, 5);
    clock->advance(5s);
    EXPECT_TRUE(sampler.fetch(8).empty()) << "a scan sooner than 10 s is the cached one";
    // Now exactly 10 s old, the cached scan no longer serves, and 5 s of CPU over 10 s gives 50.
    clock->advance(5s);
    const auto rows = sampler.fetch(8);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "firefox");
    EXPECT_DOUBLE_EQ(rows[0].cpuUsage, 50);
    EXPECT_FALSE(rows[0].estimatedWatts) << "no package reading yet";
}

TEST_F(TopProcessesServiceTest, SamplesOlderThanTheHorizonGiveNoRate) {
    source->add(10, "firefox");
    sampler.fetch(8);
    source->burn(10, 5);
    clock->advance(120s);
    // The baseline is 120 s old and gives no rate, but this scan still records a new one, which
    // the scan 10 s later measures against.
    EXPECT_TRUE(sampler.fetch(8).empty());
    source->burn(10, 5);
    clock->advance(10s);
    EXPECT_EQ(sampler.fetch(8).size(), 1u);
}

TEST_F(TopProcessesServiceTest, ApportionsPackagePowerByCpuShare) {
    source->add(10, "cc1");
    source->add(11, "ld");
    sampler.updateCPUPackageWatts(10.0);
    // The processes used 3 s and 1 s, 4 s in all, so cc1 gets 3/4 of the 10 W and ld 1/4. Rows
    // come with the highest usage first.
    const auto rows = scanAfter(10s, {{10, 3}, {11, 1}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "cc1");
    EXPECT_DOUBLE_EQ(rows[0].cpuUsage, 30);
    EXPECT_DOUBLE_EQ(*rows[0].estimatedWatts, 7.5);
    EXPECT_DOUBLE_EQ(*rows[1].estimatedWatts, 2.5);
    EXPECT_NE(rows[0].id, rows[1].id);
}

TEST_F(TopProcessesServiceTest, ExcludedProcessesCountInTheTotal) {
    source->add(10, "cc1");
    source->add(11, "kernel_task");
    source->add(12, "kworker/0:1", 2).info->kernelThread = true;
    source->add(13, "PelmoxHelper");
    sampler.updateCPUPackageWatts(10.0);
    // The four burn 10 s together and cc1 4 s of it, hence 4 W of 10. Were the hidden three left
    // out of the total, cc1 would be charged the full 10 W.
    const auto rows = scanAfter(10s, {{10, 4}, {11, 2}, {12, 2}, {13, 2}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "cc1");
    EXPECT_DOUBLE_EQ(*rows[0].estimatedWatts, 4.0);
}

TEST_F(TopProcessesServiceTest, PidReusedWithLowerCpuTimeGivesNoRow) {
    source->add(10, "firefox");
    source->burn(10, 100);
    sampler.fetch(8);
    // The new process starts again from zero and reaches 1 s where the sample holds 100 s. The
    // counters are unsigned, so a plain subtraction would wrap to an enormous growth.
    source->add(10, "bash", 1, 2000);
    source->burn(10, 1);
    clock->advance(10s);
    EXPECT_TRUE(sampler.fetch(8).empty());
}

TEST_F(TopProcessesServiceTest, UnreadableProcessesAreSkippedButCounted) {
    source->add(10, "cc1");
    source->add(11, "secret");
    sampler.updateCPUPackageWatts(10.0);
    sampler.fetch(8);
    source->burn(10, 1);
    source->burn(11, 1);
    // Without a name the process can have no row, yet its 1 s stays in the total of 2 s, so cc1
    // gets half of the 10 W.
    source->at(11).name.reset();
    clock->advance(10s);
    const auto rows = sampler.fetch(8);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(*rows[0].estimatedWatts, 5.0);

    // A process whose CPU time cannot be read is forgotten: two good scans bring it back.
    source->at(10).cpuTimeNs.reset();
    clock->advance(10s);
    sampler.fetch(8);
    source->at(10).cpuTimeNs = 0;
    clock->advance(10s);
    sampler.fetch(8);
    source->burn(10, 1);
    clock->advance(10s);
    EXPECT_EQ(byName(sampler.fetch(8)).count("cc1"), 1u);
}

TEST_F(TopProcessesServiceTest, ListingFailureKeepsThePreviousSamples) {
    source->add(10, "firefox");
    sampler.fetch(8);
    // The failed scan has no pids to compare. If it dropped the samples as well, the next good
    // scan would have no baseline and return no rows.
    source->failListing(true);
    source->burn(10, 2);
    clock->advance(10s);
    EXPECT_TRUE(sampler.fetch(8).empty());
    source->failListing(false);
    clock->advance(10s);
    const auto rows = sampler.fetch(8);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].cpuUsage, 10) << "2 s of CPU over the 20 s since the good scan";
}

TEST_F(TopProcessesServiceTest, NamesFollowArgvZero) {
    auto& claude = source->add(10, "node");
    // Only argv[0] takes part in naming; the script path behind it does not turn this row into
    // claude.
    claude.arguments = {{"node", "/usr/local/lib/node_modules/.bin/claude", "--resume"}};
    // The title here is 15 characters long, the length at which a command name is cut. The last
    // path component of argv[0] supplies the full name.
    source->add(11, "gnome-shell-cal").arguments = {{"/usr/libexec/gnome-shell-calendar-server"}};
    source->add(12, "Chrome").arguments = {{"/opt/google/chrome/chrome", "--type=renderer"}};
    source->add(13, "sshd").arguments.reset();
    const auto rows = byName(scanAfter(10s, {{10, 1}, {11, 1}, {12, 1}, {13, 1}}));
    EXPECT_EQ(rows.count("node"), 1u) << "argv[0] node begins the title node";
    EXPECT_EQ(rows.count("gnome-shell-calendar-server"), 1u) << "a cut name takes argv[0]";
    EXPECT_EQ(rows.count("Chrome"), 1u) << "the title begins with argv[0] case-insensitively";
    EXPECT_EQ(rows.count("sshd"), 1u);
}

TEST(PreferredProcessNameTest, Table) {
    struct Case {
        const char* title;
        std::optional<std::string> comm;
        std::optional<std::string> argv0;
        const char* name;
    };
    // An argv[0] that the title does not begin with wins, as claude does over node. If the title
    // begins with it, ignoring case, the title stays: Electron, and Google Chrome Helper over
    // Google Chrome. An empty argv[0] leaves the title too. Without argv[0] the command name is
    // tried in the same way: python3.12 begins with Python and stays, while py-worker replaces it.
    const Case cases[] = {
        {"node", "node", "claude", "claude"},
        {"Electron", "Electron", "electron", "Electron"},
        {"Google Chrome Helper", std::nullopt, "Google Chrome", "Google Chrome Helper"},
        {"Google Chrome Helper", std::nullopt, "", "Google Chrome Helper"},
        {"python3.12", "Python", std::nullopt, "python3.12"},
        {"python3.12", "py-worker", std::nullopt, "py-worker"},
        {"bash", std::nullopt, std::nullopt, "bash"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(TopProcessesService::preferredProcessName(row.title, row.comm, row.argv0),
                  row.name)
            << row.title;
    }
}

TEST_F(TopProcessesServiceTest, NamesAreReadOncePerProcessLife) {
    source->add(10, "firefox");
    sampler.fetch(8);
    source->burn(10, 1);
    clock->advance(10s);
    sampler.fetch(8);
    // Taken after the scan that first gave firefox a row, so the name has been read by now.
    const int reads = source->nameReads();
    source->burn(10, 1);
    clock->advance(10s);
    EXPECT_EQ(sampler.fetch(8).at(0).name, "firefox");
    EXPECT_EQ(source->nameReads(), reads) << "cached while the start time is unchanged";

    // The old process had used 2 s and the new one shows 5 s, so the CPU time appears to have
    // simply grown. The start time, 9000 instead of 1000, is what tells the two apart and must
    // retire the cached name.
    source->add(10, "thunderbird", 1, 9000);
    source->burn(10, 5);
    clock->advance(10s);
    sampler.fetch(8);
    source->burn(10, 1);
    clock->advance(10s);
    EXPECT_EQ(sampler.fetch(8).at(0).name, "thunderbird");
}

// The classifier and the namer share one read of a new candidate's name and argument vector.
TEST_F(TopProcessesServiceTest, AScanReadsACandidatesNameAndArgumentsOnce) {
    source->add(10, "firefox").arguments = std::vector<std::string>{"/usr/lib/firefox/firefox"};
    sampler.fetch(8);
    // Counted from after the baseline scan, so the differences below belong to the one scan that
    // finds firefox growing.
    const int names = source->nameReads();
    const int arguments = source->argumentReads();
    source->burn(10, 1);
    clock->advance(10s);
    EXPECT_EQ(sampler.fetch(8).at(0).name, "firefox");
    EXPECT_EQ(source->nameReads() - names, 1);
    EXPECT_EQ(source->argumentReads() - arguments, 1);
}

// A sleeping process is read every fourth scan once two reads found no growth; what it uses
// meanwhile counts at its next read, over the time since the scan before. Its record (start
// time, parent, name) is read only when it ran.
TEST_F(TopProcessesServiceTest, QuietProcessesAreReadLessOftenAndLoseNoCpuTime) {
    source->add(10, "firefox");
    source->add(11, "sleeper");
    // Burns first and then advances 10 s, so each second burnt shows as 10 in cpuUsage.
    const auto scan = [&](const std::map<std::int32_t, double>& burn) {
        for (const auto& [pid, seconds] : burn) source->burn(pid, seconds);
        clock->advance(10s);
        return byName(sampler.fetch(8));
    };
    sampler.fetch(8);
    scan({{10, 1}});
    scan({{10, 1}});  // the second read without growth
    // One read at the baseline and one at each of the two scans after it.
    EXPECT_EQ(source->cpuTimeReads(11), 3);
    for (int skipped = 0; skipped < TopProcessesService::kQuietSkippedScans; ++skipped) {
        // The sleeper uses its 2 s in the middle of the skipped stretch, where no read can see it.
        const auto rows = scan({{10, 1}, {11, skipped == 1 ? 2.0 : 0.0}});
        EXPECT_EQ(rows.count("sleeper"), 0u) << "not read while skipped";
    }
    EXPECT_EQ(source->cpuTimeReads(11), 3);
    EXPECT_EQ(source->cpuTimeReads(10), 3 + TopProcessesService::kQuietSkippedScans);
    EXPECT_EQ(source->infoReads(11), 0);
    // The baseline scan shows no growth and reads no record; the 2 are the two scans after it,
    // when firefox had run.
    EXPECT_EQ(source->infoReads(10), 2 + TopProcessesService::kQuietSkippedScans) << "at each scan it ran";

    const auto rows = scan({{10, 1}});
    EXPECT_EQ(source->cpuTimeReads(11), 4);
    EXPECT_EQ(source->infoReads(11), 1);
    ASSERT_EQ(rows.count("sleeper"), 1u);
    EXPECT_DOUBLE_EQ(rows.at("sleeper").cpuUsage, 20) << "2 s over the 10 s since the scan before";
    EXPECT_DOUBLE_EQ(rows.at("firefox").cpuUsage, 10);

    // Busy again: read at every scan.
    scan({{11, 1}});
    scan({{11, 1}});
    // The growth found at the last read ended the skipping, so both scans read it: 4 + 2.
    EXPECT_EQ(source->cpuTimeReads(11), 6);
}

// A process quiet for longer is skipped for longer (3, 6, then 12 scans), but read again
// before the scan after next could come 90 s after its last read, so its samples never age past
// the horizon; at a minute between scans it is read every time. What it used while skipped
// still counts at its next read.
TEST(TopProcessesServiceQuietTest, LongQuietProcessesAreReadWithinTheUnreadAge) {
    struct Case {
        Duration gap;
        std::vector<int> readScans;  // of scans 0...29
    };
    // At 10 s, three skipped scans lead from 2 to 6 and six from 6 to 13. Twelve more would lead
    // to 26, but the age bound brings the read forward to 21, 80 s after the last. At 30 s one
    // skip already makes 60 s, and a second would make 90 s. At 60 s a single skip would make 120
    // s, an age that gives no rate.
    const std::vector<Case> cases = {
        {10s, {0, 1, 2, 6, 13, 21, 29}},
        {30s, {0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28}},
        {60s, {}},  // every scan
    };
    for (const auto& [gap, expected] : cases) {
        // Each case gets its own service, so no quiet history carries over from the case before.
        auto source = std::make_shared<FakeProcessSource>();
        auto clock = std::make_shared<VirtualClock>();
        TopProcessesService sampler{source, clock};
        source->add(11, "sleeper");
        std::vector<int> reads;
        for (int scan = 0; scan < 30; ++scan) {
            // fetch() does not tell whether it read the process, so a rise of the counter marks
            // the scan as a reading one.
            const int before = source->cpuTimeReads(11);
            sampler.fetch(8);
            if (source->cpuTimeReads(11) > before) reads.push_back(scan);
            clock->advance(gap);
        }
        std::vector<int> everyScan(30);
        for (int scan = 0; scan < 30; ++scan) everyScan[scan] = scan;
        EXPECT_EQ(reads, expected.empty() ? everyScan : expected)
            << "scans " << std::chrono::duration_cast<std::chrono::seconds>(gap).count() << " s apart";
    }

    // Woken after a long quiet spell: counted at its next read over the time since the scan
    // before.
    auto source = std::make_shared<FakeProcessSource>();
    auto clock = std::make_shared<VirtualClock>();
    TopProcessesService sampler{source, clock};
    source->add(11, "sleeper");
    // With scans 10 s apart the last read in this loop is at scan 13 and the next is due at 21.
    // The burn below thus falls right after a read, and scans 14 to 20 must not show it.
    for (int scan = 0; scan < 14; ++scan) {
        sampler.fetch(8);
        clock->advance(10s);
    }
    source->burn(11, 3);
    for (int scan = 14; scan < 21; ++scan) {
        EXPECT_TRUE(sampler.fetch(8).empty()) << "scan " << scan << " skips it";
        clock->advance(10s);
    }
    const auto rows = sampler.fetch(8);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows.at(0).cpuUsage, 30) << "3 s over the 10 s since the scan before";
}

TEST_F(TopProcessesServiceTest, CachedScansServeLimitsUpToTheirOwn) {
    for (std::int32_t pid = 10; pid < 30; ++pid) source->add(pid, "p" + std::to_string(pid));
    sampler.fetch(8);
    // Usage rises with the pid, from 0.1 s for p10 to 2 s for p29, so the order of the rows is
    // certain.
    for (std::int32_t pid = 10; pid < 30; ++pid) source->burn(pid, 0.1 * (pid - 9));
    clock->advance(10s);
    const auto three = sampler.fetch(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].name, "p29");
    const int listings = source->listings();
    EXPECT_EQ(sampler.fetch(8).size(), 8u);
    EXPECT_EQ(sampler.fetchAIAgentUsage().size(), 0u);
    EXPECT_EQ(source->listings(), listings) << "limit 8 is served from the scan made for 3";
    // Every process must grow again, because the larger limit below expects a row from all 20.
    for (std::int32_t pid = 10; pid < 30; ++pid) source->burn(pid, 0.1);
    // Just 1 s passes, well within the cache age, so the new listing can only come from the larger
    // limit.
    clock->advance(1s);
    EXPECT_EQ(sampler.fetch(20).size(), 20u);
    EXPECT_EQ(source->listings(), listings + 1) << "a larger limit scans again";
    EXPECT_TRUE(sampler.fetch(-1).empty());
}

TEST_F(TopProcessesServiceTest, AgentUsageSumsAttributedProcesses) {
    source->add(10, "claude");
    source->add(11, "bash", 10);
    source->add(12, "ollama");
    source->add(13, "firefox");
    // The burns add up to 10 s, which makes each second a tenth of the package power.
    std::map<std::int32_t, double> burn{{10, 2}, {11, 1}, {12, 4}, {13, 3}};
    sampler.fetch(8);
    for (const auto& [pid, seconds] : burn) source->burn(pid, seconds);
    clock->advance(10s);
    auto agents = sampler.fetchAIAgentUsage();
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[0].agentId, "ollama");
    // The bash process is a child of claude and counts towards it: 2 s + 1 s over 10 s gives 30,
    // from 2 processes. ollama comes first with 40.
    EXPECT_EQ(agents[1], (AIAgentUsage{"claude-code", 30, std::nullopt, 2}))
        << "no package reading: CPU and counts only";

    sampler.updateCPUPackageWatts(20.0);
    for (const auto& [pid, seconds] : burn) source->burn(pid, seconds);
    clock->advance(10s);
    agents = sampler.fetchAIAgentUsage();
    ASSERT_EQ(agents.size(), 2u);
    // ollama used 4 of the 10 s and claude with its child 3, so of 20 W they get 8 and 6. firefox
    // belongs to no agent but its 3 s stay in the total.
    EXPECT_DOUBLE_EQ(*agents[0].estimatedWatts, 8.0);
    EXPECT_DOUBLE_EQ(*agents[1].estimatedWatts, 6.0);
}

TEST_F(TopProcessesServiceTest, PackagePowerThatIsNoNumberReadsAsAbsent) {
    sampler.updateCPUPackageWatts(4.5);
    EXPECT_EQ(sampler.measuredCPUPackageWatts(), 4.5);
    // An absent reading clears the earlier 4.5 instead of leaving it in force.
    sampler.updateCPUPackageWatts(std::nullopt);
    EXPECT_FALSE(sampler.measuredCPUPackageWatts());
    // NaN compares false with every number, so a check for values below zero alone would let it
    // through.
    sampler.updateCPUPackageWatts(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(sampler.measuredCPUPackageWatts());
    sampler.updateCPUPackageWatts(-1.0);
    EXPECT_FALSE(sampler.measuredCPUPackageWatts());
}

TEST(TopProcessesServiceProviderTest, SnapshotProviderReplacesTheScanAndIsCached) {
    auto clock = std::make_shared<VirtualClock>();
    int calls = 0;
    // The source may be null here because the provider stands in for the scan. calls is declared
    // before the sampler and outlives the lambda that refers to it.
    TopProcessesService sampler(nullptr, clock, [&calls](int limit) {
        ++calls;
        TopProcessesService::Snapshot snapshot;
        // Returns as many blank rows as were asked for, so the size of a result reveals the limit
        // the provider was given.
        snapshot.top.resize(static_cast<std::size_t>(limit));
        return snapshot;
    });
    EXPECT_EQ(sampler.fetch(2).size(), 2u);
    // Eight rows without a second call mean the provider was asked for at least 8 the first time,
    // although that fetch wanted only 2.
    EXPECT_EQ(sampler.fetch(8).size(), 8u);
    EXPECT_EQ(calls, 1);
    clock->advance(10s);
    sampler.fetch(8);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace pelmox
