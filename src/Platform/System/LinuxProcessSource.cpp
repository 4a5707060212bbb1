#include "Platform/System/LinuxProcessSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

// The kernel's per-task flag of its own threads.
constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
constexpr std::size_t kStatBufferBytes = 1024;
constexpr std::size_t kNameBytes = 256;
// Pids found gone between two listings that a reused listing leaves out; beyond, it lists again.
constexpr std::size_t kMaxGone = 1024;

template <typename Integer>
std::optional<Integer> parseInteger(std::string_view text) {
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The space-separated fields after the command name, up to field 22 (the start time); [0] is
// the state (field 3 of the line). Fixed room: this runs for every process of every scan.
struct FieldsAfterName {
    std::array<std::string_view, 20> fields;
    std::size_t count = 0;
};

FieldsAfterName fieldsAfterName(std::string_view rest) {
    FieldsAfterName result;
    std::size_t at = 0;
    while (at < rest.size() && result.count < result.fields.size()) {
        while (at < rest.size() && rest[at] == ' ') ++at;
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        if (end > at) result.fields[result.count++] = rest.substr(at, end - at);
        at = end;
    }
    return result;
}

std::uint64_t ticksToNanoseconds(std::uint64_t ticks, std::uint64_t perSecond) {
    constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
    return ticks / perSecond * kNanosecondsPerSecond +
           ticks % perSecond * kNanosecondsPerSecond / perSecond;
}

// Reads until end of file or until `size` bytes are in; no value on a read error.
std::optional<std::size_t> readAll(int fd, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t count = ::read(fd, buffer + filled, size - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

// One positioned read from the start: procfs regenerates the record for each, so a held
// descriptor reads the current values. No value on a read error (ESRCH once the process is gone).
std::optional<std::size_t> readFromStart(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, size, 0);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) return std::nullopt;
    }
}

// "<pid>/<file>", NUL-terminated, without a heap allocation; `file` is one of ours and short.
std::array<char, 48> pidPath(std::int32_t pid, std::string_view file) {
    std::array<char, 48> path{};
    char* end = std::to_chars(path.data(), path.data() + 16, pid).ptr;
    *end++ = '/';
    file.copy(end, std::min<std::size_t>(file.size(), 16));
    return path;
}

// The kernel's CPU-time clock of a whole process, by pid (its clock id encoding: the inverted pid,
// shifted, with the scheduler-clock kind).
clockid_t processCpuClock(std::int32_t pid) {
    constexpr clockid_t kSchedulerClock = 2;
    return static_cast<clockid_t>((~static_cast<unsigned>(pid) << 3) | kSchedulerClock);
}

// Whether `rootFd` is the procfs of this process's own pid namespace: its "self" leads to our pid.
bool isOwnProcTree(int rootFd) {
    std::array<char, 32> target{};
    const ssize_t length = ::readlinkat(rootFd, "self", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
    const auto pid = parseInteger<pid_t>(std::string_view(target.data(), static_cast<std::size_t>(length)));
    return pid == ::getpid();
}

// Whether the kernel answers a process's CPU-time clock by pid, tried on our own: a system that
// does not (some emulated kernels) is read through "stat" instead.
bool readsProcessClocks() {
    timespec time{};
    return ::clock_gettime(processCpuClock(::getpid()), &time) == 0;
}

std::optional<std::string> nonEmptyRepaired(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return repairedUTF8(text);
}

}  // namespace

LinuxProcessSource::LinuxProcessSource(const std::filesystem::path& root,
                                       std::size_t maxHeldStatFiles) {
    rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks > 0) ticksPerSecond_ = static_cast<std::uint64_t>(ticks);
    bootTime_ = readBootTime().value_or(0);
    maxHeldStat_ = heldStatLimit(maxHeldStatFiles);
    cpuTimeByClock_ = rootFd_ >= 0 && isOwnProcTree(rootFd_) && readsProcessClocks();
}

LinuxProcessSource::~LinuxProcessSource() {
    if (listing_ != nullptr) ::closedir(listing_);
    if (loadavgFd_ >= 0) ::close(loadavgFd_);
    for (const auto& [pid, fd] : heldStat_) ::close(fd);
    if (rootFd_ >= 0) ::close(rootFd_);
}

// A quarter of the descriptor limit leaves the rest of the program its sockets and files.
std::size_t LinuxProcessSource::heldStatLimit(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY) return wanted;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(limit.rlim_cur / 4));
}

std::optional<std::vector<std::int32_t>> LinuxProcessSource::listPids() {
    if (rootFd_ < 0) return std::nullopt;
    std::vector<std::int32_t> pids;
    {
        std::lock_guard lock(listingMutex_);
        // Read before the listing: a process started meanwhile changes it for the next call.
        const auto lastPid = readLastPid();
        std::vector<std::int32_t> gone;
        bool overflow = false;
        {
            std::lock_guard held(heldMutex_);
            gone.swap(gone_);
            overflow = std::exchange(goneOverflow_, false);
        }
        if (lastPid && lastPid == listedLastPid_ && !overflow) {
            std::erase_if(listed_, [&gone](std::int32_t pid) {
                return std::ranges::find(gone, pid) != gone.end();
            });
            return listed_;
        }
        pids.reserve(std::max<std::size_t>(listed_.size() + 64, 512));
        // Rewinding the open listing reads the directory as it is now, without opening it and
        // allocating its buffer again each scan.
        if (listing_ != nullptr) {
            ::rewinddir(listing_);
        } else {
            const int fd = ::openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return std::nullopt;
            listing_ = ::fdopendir(fd);
            if (listing_ == nullptr) {
                ::close(fd);
                return std::nullopt;
            }
        }
        while (const dirent* entry = ::readdir(listing_)) {
            const std::string_view name(entry->d_name);
            if (name.empty() || name.front() < '1' || name.front() > '9') continue;
            if (auto pid = parseInteger<std::int32_t>(name)) pids.push_back(*pid);
        }
        listed_ = pids;
        listedLastPid_ = lastPid;
    }
    closeUnlisted(pids);
    return pids;
}

std::optional<std::int64_t> LinuxProcessSource::readLastPid() {
    if (loadavgFd_ < 0) {
        loadavgFd_ = ::openat(rootFd_, "loadavg", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (loadavgFd_ < 0) return std::nullopt;
    }
    // "0.52 0.58 0.59 2/577 17144": the last field.
    std::array<char, 128> text;
    const auto length = readFromStart(loadavgFd_, text.data(), text.size());
    if (!length || *length == 0 || *length == text.size()) return std::nullopt;
    std::string_view line(text.data(), *length);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos || line.substr(0, space).find('/') == std::string_view::npos) {
        return std::nullopt;
    }
    return parseInteger<std::int64_t>(line.substr(space + 1));
}

void LinuxProcessSource::closeUnlisted(const std::vector<std::int32_t>& listed) {
    std::lock_guard lock(heldMutex_);
    if (heldStat_.empty()) return;
    // procfs lists in ascending order; other trees need sorting for the lookups.
    std::vector<std::int32_t> sortedCopy;
    const std::vector<std::int32_t>* sorted = &listed;
    if (!std::ranges::is_sorted(listed)) {
        sortedCopy = listed;
        std::ranges::sort(sortedCopy);
        sorted = &sortedCopy;
    }
    std::erase_if(heldStat_, [sorted](const auto& entry) {
        if (std::ranges::binary_search(*sorted, entry.first)) return false;
        ::close(entry.second);
        return true;
    });
}

std::optional<std::uint64_t> LinuxProcessSource::cpuTimeNs(std::int32_t pid) {
    if (cpuTimeByClock_) return cpuTimeByClock(pid);
    const auto stat = readStat(pid);
    if (!stat) return std::nullopt;
    return cpuTimeFrom(*stat);
}

// The process's CPU-time clock counts what "stat" sums as user and system time, without
// formatting a record of fifty fields: about half the cost of a read through a held descriptor.
// Cut to whole clock ticks, as "stat" gives it, so that a process counts as quiet on the same
// terms.
std::optional<std::uint64_t> LinuxProcessSource::cpuTimeByClock(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    timespec time{};
    if (::clock_gettime(processCpuClock(pid), &time) != 0) {
        // No such process (any more): it leaves the listing, as a missing "stat" does.
        if (errno == EINVAL) noteGone(pid);
        return std::nullopt;
    }
    constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
    const std::uint64_t nanoseconds =
        static_cast<std::uint64_t>(time.tv_sec) * kNanosecondsPerSecond + static_cast<std::uint64_t>(time.tv_nsec);
    const std::uint64_t ticks = nanoseconds / (kNanosecondsPerSecond / ticksPerSecond_);
    return ticksToNanoseconds(ticks, ticksPerSecond_);
}

std::optional<ProcessInfo> LinuxProcessSource::info(std::int32_t pid) {
    const auto stat = readStat(pid);
    if (!stat) return std::nullopt;
    return infoFrom(*stat);
}

std::uint64_t LinuxProcessSource::cpuTimeFrom(const StatFields& stat) const {
    return ticksToNanoseconds(stat.userTicks + stat.systemTicks, ticksPerSecond_);
}

ProcessInfo LinuxProcessSource::infoFrom(const StatFields& stat) const {
    ProcessInfo info;
    info.startTime = bootTime_ + stat.startTicks / ticksPerSecond_;
    info.comm = nonEmptyRepaired(stat.comm);
    info.parentPid = stat.parentPid;
    info.kernelThread = (stat.flags & kKernelThreadFlag) != 0;
    return info;
}

std::optional<std::string> LinuxProcessSource::name(std::int32_t pid) {
    auto text = readFile(pid, "comm", kNameBytes);
    if (!text) return std::nullopt;
    if (!text->empty() && text->back() == '\n') text->pop_back();
    return nonEmptyRepaired(*text);
}

std::optional<std::vector<std::string>> LinuxProcessSource::arguments(std::int32_t pid) {
    bool truncated = false;
    const auto block = readFile(pid, "cmdline", kMaxArgumentBytes, &truncated);
    if (!block) return std::nullopt;
    return parseArguments(*block, truncated);
}

std::optional<std::string> LinuxProcessSource::executablePath(std::int32_t pid) {
    if (rootFd_ < 0 || pid <= 0) return std::nullopt;
    std::array<char, 4096> target{};
    const ssize_t length =
        ::readlinkat(rootFd_, pidPath(pid, "exe").data(), target.data(), target.size());
    // A full buffer may hold a cut path: unreadable rather than a guess.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    if (target[0] != '/') return std::nullopt;
    return repairedUTF8(std::string_view(target.data(), static_cast<std::size_t>(length)));
}

std::optional<std::vector<std::string>> LinuxProcessSource::parseArguments(std::string_view block,
                                                                           bool truncated) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t end = block.find('\0', at);
        if (end == std::string_view::npos && truncated) break;
        const std::size_t stop = end == std::string_view::npos ? block.size() : end;
        const std::string_view argument = block.substr(at, stop - at);
        if (!argument.empty() && isValidUTF8(argument)) arguments.emplace_back(argument);
        at = stop + 1;
    }
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

std::optional<LinuxProcessSource::StatFields> LinuxProcessSource::parseStat(std::string_view line) {
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so it ends at the
    // last ')'.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    const auto fields = fieldsAfterName(line.substr(close + 1));
    // Field numbers of the line, counted from 1; fields[0] is field 3.
    const auto field = [&fields](std::size_t number) { return fields.fields[number - 3]; };
    if (fields.count < 22 - 2) return std::nullopt;
    StatFields stat;
    stat.comm = std::string(line.substr(open + 1, close - open - 1));
    const auto parent = parseInteger<std::int32_t>(field(4));
    const auto flags = parseInteger<std::uint64_t>(field(9));
    const auto user = parseInteger<std::uint64_t>(field(14));
    const auto system = parseInteger<std::uint64_t>(field(15));
    const auto start = parseInteger<std::uint64_t>(field(22));
    if (!parent || !flags || !user || !system || !start) return std::nullopt;
    stat.parentPid = *parent;
    stat.flags = *flags;
    stat.userTicks = *user;
    stat.systemTicks = *system;
    stat.startTicks = *start;
    return stat;
}

std::optional<LinuxProcessSource::StatFields> LinuxProcessSource::readStat(std::int32_t pid) const {
    std::array<char, kStatBufferBytes> buffer;
    const auto length = readStatInto(pid, buffer.data(), buffer.size());
    if (!length || *length == buffer.size()) return std::nullopt;
    return parseStat(std::string_view(buffer.data(), *length));
}

std::optional<std::string> LinuxProcessSource::readFile(std::int32_t pid, const char* file,
                                                        std::size_t limit, bool* truncated) const {
    if (rootFd_ < 0 || pid <= 0) return std::nullopt;
    const int fd = openPidFile(pid, file);
    if (fd < 0) return std::nullopt;
    // In pieces: most files are far shorter than the limit, which is then neither allocated nor
    // cleared.
    std::string contents;
    std::array<char, 4096> chunk;
    std::optional<std::size_t> count = 0;
    while (contents.size() <= limit) {
        const std::size_t wanted = std::min(chunk.size(), limit + 1 - contents.size());
        count = readAll(fd, chunk.data(), wanted);
        if (!count) break;
        contents.append(chunk.data(), *count);
        if (*count < wanted) break;  // end of file
    }
    ::close(fd);
    if (!count) return std::nullopt;
    if (truncated != nullptr) *truncated = contents.size() > limit;
    contents.resize(std::min(contents.size(), limit));
    return contents;
}

std::optional<std::size_t> LinuxProcessSource::readStatInto(std::int32_t pid, char* buffer,
                                                            std::size_t size) const {
    if (rootFd_ < 0 || pid <= 0) return std::nullopt;
    std::lock_guard lock(heldMutex_);
    if (const auto held = heldStat_.find(pid); held != heldStat_.end()) {
        const auto length = readFromStart(held->second, buffer, size);
        if (length && *length > 0) return length;
        // The process is gone: its pid may already name another one, which the path finds.
        ::close(held->second);
        heldStat_.erase(held);
    }
    const int fd = openPidFile(pid, "stat");
    if (fd < 0) {
        // Only a missing process leaves the listing; a lack of descriptors or memory does not.
        if (errno != ENOENT && errno != ESRCH) return std::nullopt;
        noteGoneLocked(pid);
        return std::nullopt;
    }
    const auto length = readFromStart(fd, buffer, size);
    if (length && *length > 0 && heldStat_.size() < maxHeldStat_) {
        heldStat_.emplace(pid, fd);
    } else {
        ::close(fd);
    }
    return length;
}

void LinuxProcessSource::noteGone(std::int32_t pid) const {
    std::lock_guard lock(heldMutex_);
    noteGoneLocked(pid);
}

void LinuxProcessSource::noteGoneLocked(std::int32_t pid) const {
    if (gone_.size() < kMaxGone) {
        gone_.push_back(pid);
    } else {
        goneOverflow_ = true;
    }
}

int LinuxProcessSource::openPidFile(std::int32_t pid, const char* file) const {
    const auto path = pidPath(pid, file);
    return ::openat(rootFd_, path.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

std::optional<std::uint64_t> LinuxProcessSource::readBootTime() const {
    if (rootFd_ < 0) return std::nullopt;
    const int fd = ::openat(rootFd_, "stat", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text(64 * 1024, '\0');
    const auto length = readAll(fd, text.data(), text.size());
    ::close(fd);
    if (!length) return std::nullopt;
    text.resize(*length);
    constexpr std::string_view kKey = "btime ";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (line.starts_with(kKey)) return parseInteger<std::uint64_t>(line.substr(kKey.size()));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace pelmox
