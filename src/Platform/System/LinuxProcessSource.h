#pragma once

#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/System/ProcessSource.h"

namespace pelmox {

// ProcessSource over a procfs tree ("/proc" by default; tests hand in a directory laid out the
// same way):
// - listPids: the numeric entries of the root;
// - info: "<pid>/stat" (the start time in clock ticks, the parent, the command name in
//   parentheses, the kernel-thread flag); start times are counted from the boot time of
//   "<root>/stat", read once at construction;
// - cpuTimeNs: the process's CPU-time clock when the root is the procfs of our own pid
//   namespace, else utime + stime of "<pid>/stat"; whole clock ticks either way;
// - name: "<pid>/comm"; arguments: "<pid>/cmdline" (NUL-separated, read up to 64 KiB);
// - executablePath: the target of the "<pid>/exe" link.
// Holds the root directory open for the life of the object; every call opens its files relative
// to it, and listPids() keeps one listing of it open, rewound for each scan. "stat" files stay
// open between reads (up to a bound on descriptors), so a read costs one system call instead of
// an open, two reads and a close. A held descriptor belongs to
// its process, not to the pid: once the process is gone it no longer reads, and the pid's next
// read opens the file afresh, so a reused pid reads its new process. listPids() closes the
// descriptors of pids it no longer lists.
// Listing "/proc" is as dear as reading a few hundred "stat" files, so while the last pid the
// kernel handed out ("<root>/loadavg", fifth field) is the one of the last listing, no process
// has started since, and listPids() answers that listing again, without the pids whose reads
// have since found them gone; a process that ended unread may still be listed once, and its
// read answers "nothing". Without "loadavg" every call lists the root. Thread-safe.
class LinuxProcessSource final : public ProcessSource {
  public:
    static constexpr std::size_t kMaxArgumentBytes = 64 * 1024;
    // At most this many "stat" descriptors (a busy host runs a thousand processes and more),
    // and a quarter of the process's descriptor limit.
    static constexpr std::size_t kMaxHeldStatFiles = 2048;

    // A root that cannot be opened gives a source whose listing always fails. At most
    // `maxHeldStatFiles` "stat" descriptors are held (and a quarter of the descriptor limit).
    explicit LinuxProcessSource(const std::filesystem::path& root = "/proc",
                                std::size_t maxHeldStatFiles = kMaxHeldStatFiles);
    ~LinuxProcessSource() override;
    LinuxProcessSource(const LinuxProcessSource&) = delete;
    LinuxProcessSource& operator=(const LinuxProcessSource&) = delete;

    std::optional<std::vector<std::int32_t>> listPids() override;
    std::optional<std::uint64_t> cpuTimeNs(std::int32_t pid) override;
    std::optional<ProcessInfo> info(std::int32_t pid) override;
    std::optional<std::string> name(std::int32_t pid) override;
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override;
    std::optional<std::string> executablePath(std::int32_t pid) override;

    // The NUL-separated argument block of "cmdline": argv in order, without empty and invalid
    // UTF-8 entries; a final entry without its NUL is kept unless the block was cut at
    // `truncated` length. No value when nothing is left.
    static std::optional<std::vector<std::string>> parseArguments(std::string_view block,
                                                                  bool truncated);

    // The fields of one "stat" line this source uses; no value when the line does not parse.
    struct StatFields {
        std::string comm;
        std::int32_t parentPid = 0;
        std::uint64_t flags = 0;
        std::uint64_t userTicks = 0;
        std::uint64_t systemTicks = 0;
        std::uint64_t startTicks = 0;  // since boot
    };
    static std::optional<StatFields> parseStat(std::string_view line);

  private:
    ProcessInfo infoFrom(const StatFields& stat) const;
    std::uint64_t cpuTimeFrom(const StatFields& stat) const;
    std::optional<std::uint64_t> cpuTimeByClock(std::int32_t pid);
    // Remembers a pid whose read found it gone, for the next listing to leave out.
    void noteGone(std::int32_t pid) const;
    void noteGoneLocked(std::int32_t pid) const;
    std::optional<StatFields> readStat(std::int32_t pid) const;
    // The bytes of "<pid>/stat" into `buffer`, through the held descriptor when there is one.
    std::optional<std::size_t> readStatInto(std::int32_t pid, char* buffer, std::size_t size) const;
    int openPidFile(std::int32_t pid, const char* file) const;
    void closeUnlisted(const std::vector<std::int32_t>& listed);
    static std::size_t heldStatLimit(std::size_t wanted);
    // Up to `limit` bytes of "<pid>/<file>"; `truncated` tells whether more was there.
    std::optional<std::string> readFile(std::int32_t pid, const char* file, std::size_t limit,
                                        bool* truncated = nullptr) const;
    std::optional<std::uint64_t> readBootTime() const;
    // The last pid handed out, from "loadavg"; none when it cannot be read.
    std::optional<std::int64_t> readLastPid();

    int rootFd_ = -1;
    std::mutex listingMutex_;  // guards listing_, the fields below it and loadavgFd_
    DIR* listing_ = nullptr;   // the root, opened by the first listPids()
    std::vector<std::int32_t> listed_;    // the last listing, without the pids found gone
    std::optional<std::int64_t> listedLastPid_;  // the last pid handed out before it
    int loadavgFd_ = -1;
    std::uint64_t ticksPerSecond_ = 100;
    std::uint64_t bootTime_ = 0;  // seconds since the Unix epoch
    bool cpuTimeByClock_ = false;  // the root is our own namespace's procfs

    mutable std::mutex heldMutex_;  // guards heldStat_; held across each read of a held file
    mutable std::unordered_map<std::int32_t, int> heldStat_;  // pid -> open "<pid>/stat"
    mutable std::vector<std::int32_t> gone_;  // pids whose read found them gone, since a listing
    mutable bool goneOverflow_ = false;       // more than gone_ holds: list afresh
    std::size_t maxHeldStat_ = 0;
};

}  // namespace pelmox
