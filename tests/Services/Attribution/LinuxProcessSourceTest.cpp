#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/System/LinuxProcessSource.h"
#include "Services/Attribution/TopProcessesService.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kBootTime = 1'700'000'000;

std::uint64_t ticksPerSecond() { return static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK)); }

void write(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A "stat" line with the fields this source reads in their places and zeros elsewhere.
std::string statLine(int pid, const std::string& comm, int parent, std::uint64_t flags,
                     std::uint64_t user, std::uint64_t system, std::uint64_t start) {
    return std::to_string(pid) + " (" + comm + ") S " + std::to_string(parent) + " 0 0 0 -1 " +
           std::to_string(flags) + " 0 0 0 0 " + std::to_string(user) + " " +
           std::to_string(system) + " 0 0 20 0 1 0 " + std::to_string(start) + " 0 0\n";
}

// A temp dir lists in no particular order.
std::vector<std::int32_t> sortedPids(LinuxProcessSource& source) {
    auto pids = source.listPids().value();
    std::ranges::sort(pids);
    return pids;
}

// A procfs tree in a temp dir: a user process 42 with an awkward name and a kernel thread 2.
class FakeProcTree : public ::testing::Test {
  protected:
    FakeProcTree() {
        write(root / "stat", "cpu  1 2 3\nintr 5\nbtime " + std::to_string(kBootTime) + "\n");
        write(root / "42" / "stat", statLine(42, "my (odd) name", 7, 0x400000, 150, 50,
                                             30 * ticksPerSecond()));
        write(root / "42" / "comm", "node\n");
        write(root / "42" / "cmdline", std::string("node\0/usr/bin/claude\0\0--flag\0", 29));
        fs::create_symlink("/usr/bin/node", root / "42" / "exe");
        write(root / "2" / "stat", statLine(2, "kthreadd", 0, 0x208040, 0, 3, 0));
        write(root / "2" / "comm", "kthreadd\n");
        write(root / "2" / "cmdline", "");
        fs::create_directories(root / "self");
        fs::create_directories(root / "0x12");
    }

    test::TempDir dir;
    fs::path root = dir.path() / "proc";
};

TEST_F(FakeProcTree, ReadsTheFieldsOfEachProcess) {
    LinuxProcessSource source(root);
    auto pids = source.listPids().value();
    std::ranges::sort(pids);
    EXPECT_EQ(pids, (std::vector<std::int32_t>{2, 42}));

    EXPECT_EQ(source.cpuTimeNs(42), 200 * 1'000'000'000ull / ticksPerSecond());
    EXPECT_EQ(source.info(42), (ProcessInfo{kBootTime + 30, "my (odd) name", 7, false}));
    EXPECT_TRUE(source.info(2)->kernelThread);
    EXPECT_EQ(source.name(42), "node");
    EXPECT_EQ(source.arguments(42),
              (std::vector<std::string>{"node", "/usr/bin/claude", "--flag"}));
    EXPECT_FALSE(source.arguments(2)) << "a kernel thread has no arguments";
    EXPECT_EQ(source.executablePath(42), "/usr/bin/node");
    EXPECT_FALSE(source.executablePath(2));
}

// One listing stays open between scans; each scan must still see the tree as it is then.
TEST_F(FakeProcTree, EveryListingSeesProcessesComeAndGo) {
    LinuxProcessSource source(root);
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 42}));
    write(root / "300" / "stat", statLine(300, "newcomer", 42, 0, 1, 1, 5));
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 42, 300}));
    fs::remove_all(root / "42");
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 300}));
}

// While the kernel has handed out no pid since the last listing, no process started: the
// listing is answered again, without the processes whose reads found them gone.
TEST_F(FakeProcTree, AListingIsReusedUntilANewPidIsHandedOut) {
    write(root / "loadavg", "0.10 0.20 0.30 1/90 42\n");
    LinuxProcessSource source(root);
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 42}));

    write(root / "300" / "stat", statLine(300, "newcomer", 42, 0, 1, 1, 5));
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 42})) << "no new pid yet";
    write(root / "loadavg", "0.10 0.20 0.30 1/91 300\n");
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 42, 300}));

    fs::remove_all(root / "42");
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 42, 300})) << "unread: still listed";
    EXPECT_FALSE(source.cpuTimeNs(42));
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 300}));

    write(root / "loadavg", "garbage\n");
    write(root / "301" / "stat", statLine(301, "other", 1, 0, 1, 1, 5));
    EXPECT_EQ(sortedPids(source), (std::vector<std::int32_t>{2, 300, 301}))
        << "an unreadable last pid lists every time";
}

TEST_F(FakeProcTree, MissingAndDamagedProcessesReadAsNothing) {
    write(root / "77" / "stat", "77 (cut");
    write(root / "78" / "stat", "78 (short) S 1 2 3\n");
    write(root / "79" / "comm", "\xff\xfe" "bad\n");
    LinuxProcessSource source(root);
    for (std::int32_t pid : {77, 78, 99, 0, -1}) {
        EXPECT_FALSE(source.cpuTimeNs(pid)) << pid;
        EXPECT_FALSE(source.info(pid)) << pid;
        EXPECT_FALSE(source.name(pid)) << pid;
    }
    EXPECT_EQ(source.name(79), "\uFFFD\uFFFD" "bad") << "invalid bytes are repaired";
    EXPECT_FALSE(LinuxProcessSource(dir.path() / "absent").listPids());
}

long openDescriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// "stat" files stay open between reads. Once a process is gone, procfs yields nothing through
// its old descriptor (here: the file empties) and the pid's next read must find its new owner.
TEST_F(FakeProcTree, AReusedPidReadsItsNewProcess) {
    LinuxProcessSource source(root);
    EXPECT_EQ(source.info(42)->startTime, kBootTime + 30);

    fs::resize_file(root / "42" / "stat", 0);
    fs::remove_all(root / "42");
    write(root / "42" / "stat", statLine(42, "newcomer", 7, 0, 1, 1, 90 * ticksPerSecond()));

    EXPECT_EQ(source.info(42), (ProcessInfo{kBootTime + 90, "newcomer", 7, false}));
    EXPECT_EQ(source.cpuTimeNs(42), 2 * 1'000'000'000ull / ticksPerSecond());
}

TEST_F(FakeProcTree, TheListingClosesTheDescriptorsOfPidsItNoLongerHolds) {
    LinuxProcessSource source(root);
    const long before = openDescriptors();
    ASSERT_TRUE(source.cpuTimeNs(42));
    ASSERT_TRUE(source.info(2));
    ASSERT_TRUE(source.cpuTimeNs(42));
    EXPECT_EQ(openDescriptors(), before + 2) << "one descriptor per process, reused";

    fs::remove_all(root / "42");
    EXPECT_EQ(source.listPids(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(openDescriptors(), before + 1 + 1) << "process 2's, and the listing kept open";
    EXPECT_EQ(source.listPids(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(openDescriptors(), before + 1 + 1) << "the listing is reused";
}

TEST_F(FakeProcTree, HoldsABoundedNumberOfDescriptors) {
    // A small bound keeps the tree small; the program's own bound is the default argument.
    constexpr std::size_t kBound = 128;
    static_assert(kBound < LinuxProcessSource::kMaxHeldStatFiles);
    constexpr int kProcesses = static_cast<int>(kBound) + 40;
    for (int pid = 1000; pid < 1000 + kProcesses; ++pid) {
        write(root / std::to_string(pid) / "stat", statLine(pid, "worker", 1, 0, 3, 4, 5));
    }
    LinuxProcessSource source(root, kBound);
    const long before = openDescriptors();
    for (int round = 0; round < 2; ++round) {
        for (int pid = 1000; pid < 1000 + kProcesses; ++pid) {
            ASSERT_EQ(source.cpuTimeNs(pid), 7 * 1'000'000'000ull / ticksPerSecond()) << pid;
        }
    }
    EXPECT_LE(openDescriptors() - before, static_cast<long>(kBound));
}

TEST(LinuxProcessSourceTest, AnExitedProcessReadsAsNothing) {
    LinuxProcessSource source;
    auto child = std::make_unique<test::ChildProcess>(PELMOX_SPIN_CHILD, std::vector<std::string>{});
    const pid_t pid = child->pid();
    ASSERT_TRUE(source.cpuTimeNs(pid));
    ASSERT_TRUE(source.info(pid));
    child.reset();  // killed and reaped
    EXPECT_FALSE(source.cpuTimeNs(pid));
    EXPECT_FALSE(source.info(pid));
}

TEST(LinuxProcessSourceTest, ArgumentBlocks) {
    struct Case {
        std::string block;
        bool truncated;
        std::optional<std::vector<std::string>> arguments;
    };
    using Arguments = std::vector<std::string>;
    const Case cases[] = {
        {std::string("a\0b\0", 4), false, Arguments{"a", "b"}},
        {std::string("a\0\0b", 4), false, Arguments{"a", "b"}},  // rewritten title, no final NUL
        {std::string("a\0partial", 9), true, Arguments{"a"}},
        {std::string("a\0\xc3(\0c\0", 7), false, Arguments{"a", "c"}},
        {std::string("\0\0", 2), false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(LinuxProcessSource::parseArguments(row.block, row.truncated), row.arguments)
            << row.block.size();
    }
}

TEST(LinuxProcessSourceTest, ReadsThisProcess) {
    LinuxProcessSource source;
    const auto pids = source.listPids().value();
    EXPECT_NE(std::ranges::find(pids, ::getpid()), pids.end());
    const auto info = source.info(::getpid()).value();
    EXPECT_EQ(info.parentPid, ::getppid());
    EXPECT_FALSE(info.kernelThread);
    EXPECT_EQ(source.executablePath(::getpid()), fs::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(source.arguments(::getpid()).value().empty());
    EXPECT_TRUE(source.cpuTimeNs(::getpid()));
}

// User plus system ticks of a real process, as its "stat" gives them.
std::uint64_t statTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto stat = LinuxProcessSource::parseStat(line).value();
    return stat.userTicks + stat.systemTicks;
}

// On the machine's own table the CPU time comes from the process's clock: the time "stat" counts,
// in the same whole ticks (stat cuts user and system time apart, so it may lag by one).
TEST(LinuxProcessSourceTest, CpuTimeOfARunningProcessIsWhatStatCounts) {
    LinuxProcessSource source;
    test::ChildProcess child(PELMOX_SPIN_CHILD, {});
    const std::uint64_t tick = 1'000'000'000ull / ticksPerSecond();
    ASSERT_TRUE(test::eventually([&] { return statTicks(child.pid()) >= 20; }, 30s)) << "the child ran";
    const std::uint64_t before = statTicks(child.pid());
    const std::uint64_t cpu = source.cpuTimeNs(child.pid()).value();
    const std::uint64_t after = statTicks(child.pid());
    EXPECT_EQ(cpu % tick, 0u);
    EXPECT_LE(before, cpu / tick);
    EXPECT_LE(cpu / tick, after + 1);
}

// The real process table: a busy child is listed with CPU above zero by the second scan. Only
// the child's CPU time is waited for (it may be scheduled late on a loaded machine); the
// sampler's own clock is virtual.
TEST(LinuxProcessSourceTest, BusyChildIsListedAfterTwoScans) {
    auto source = std::make_shared<LinuxProcessSource>();
    auto clock = std::make_shared<VirtualClock>();
    TopProcessesService sampler(source, clock);
    test::ChildProcess child(PELMOX_SPIN_CHILD, {});
    const int everything = 1'000'000;
    EXPECT_TRUE(sampler.fetch(everything).empty());
    // Read after the first scan, so that growth beyond it is growth beyond that scan's reading.
    const std::uint64_t start = source->cpuTimeNs(child.pid()).value_or(0);

    ASSERT_TRUE(test::eventually([&] { return source->cpuTimeNs(child.pid()).value_or(0) > start; }, 30s))
        << "the child ran";
    clock->advance(10s);
    const auto rows = sampler.fetch(everything);
    const auto row = std::ranges::find(rows, "attribution-spin-child", &TopProcess::name);
    ASSERT_NE(row, rows.end()) << "the child's cut command name gives way to argv[0]";
    EXPECT_GT(row->cpuUsage, 0);
}

}  // namespace
}  // namespace pelmox
