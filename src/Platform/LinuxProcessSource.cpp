/*
 * Reads facts about processes from a procfs-style directory, which the constructor opens once and
 * later lookups are made relative to. CPU time and process details come from the stat line through
 * readStat() and parseStat(), names and arguments through readFile(); both routes end in
 * readInto(), which opens, reads and closes one file per call. The tick rate and boot time are
 * fetched once, in the constructor, and turn the kernel's tick counts into nanoseconds and start
 * times. A process that has gone or a file that cannot be read gives no value.
 */
#include "Platform/LinuxProcessSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <string_view>

#include "Platform/UTF8.h"

namespace pelmox {
namespace {

// The kernel's per-task flag of its own threads.
constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
constexpr std::size_t kStatBufferBytes = 1024;
constexpr std::size_t kNameBytes = 256;

// The whole text must be the number: "12x", an empty text and a value too large for the type all
// give no value.
template <typename Integer>
std::optional<Integer> parseInteger(std::string_view text) {
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The space-separated fields after the command name; [0] is the state (field 3 of the line).
std::vector<std::string_view> fieldsAfterName(std::string_view rest) {
    std::vector<std::string_view> fields;
    // 24 fields reach from field 3 to field 26, enough for parseStat(), which reads up to field
    // 22; the rest of the line is not split.
    fields.reserve(24);
    std::size_t at = 0;
    while (at < rest.size() && fields.size() < 24) {
        while (at < rest.size() && rest[at] == ' ') ++at;
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        if (end > at) fields.push_back(rest.substr(at, end - at));
        at = end;
    }
    return fields;
}

std::uint64_t ticksToNanoseconds(std::uint64_t ticks, std::uint64_t perSecond) {
    constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
    // Whole seconds and the remainder are scaled apart, since multiplying the full tick count
    // first would overflow much sooner. With 250 ticks at 100 per second this is 2 * 1000000000 +
    // 50 * 1000000000 / 100 = 2500000000.
    return ticks / perSecond * kNanosecondsPerSecond +
           ticks % perSecond * kNanosecondsPerSecond / perSecond;
}

// Reads until end of file or until `size` bytes are in; no value on a read error.
std::optional<std::size_t> readAll(int fd, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t count = ::read(fd, buffer + filled, size - filled);
        // A signal arrived before any data was read, so the same read is tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        // A read may return less than was asked for, so end of file is taken from a zero count and
        // not from a short one.
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

// "<pid>/<file>", NUL-terminated, without a heap allocation; `file` is one of ours and short.
std::array<char, 48> pidPath(std::int32_t pid, std::string_view file) {
    // Zero-filled, and at most 11 bytes of number, a slash and 16 bytes of file name are written,
    // 28 of the 48, so a NUL follows the text.
    std::array<char, 48> path{};
    char* end = std::to_chars(path.data(), path.data() + 16, pid).ptr;
    *end++ = '/';
    file.copy(end, std::min<std::size_t>(file.size(), 16));
    return path;
}

// An empty text becomes no value, so callers need not tell an empty name from a missing one.
std::optional<std::string> nonEmptyRepaired(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return repairedUTF8(text);
}

}  // namespace

LinuxProcessSource::LinuxProcessSource(const std::filesystem::path& root) {
    // A failed open leaves the descriptor negative; the lookups test for that and give no value.
    rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // The rate is used as a divisor, so a failed or zero answer must not replace the member's
    // initial value.
    if (ticks > 0) ticksPerSecond_ = static_cast<std::uint64_t>(ticks);
    // Needs the root descriptor, so it comes after the open. With no boot time the base is 0, and
    // start times then count seconds from boot.
    bootTime_ = readBootTime().value_or(0);
}

LinuxProcessSource::~LinuxProcessSource() {
    if (rootFd_ >= 0) ::close(rootFd_);
}

std::optional<std::vector<std::int32_t>> LinuxProcessSource::listPids() {
    if (rootFd_ < 0) return std::nullopt;
    // A new descriptor for each listing has its own read position, so the listing starts at the
    // beginning, and closedir() can close it without touching rootFd_.
    const int fd = ::openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* directory = ::fdopendir(fd);
    // fdopendir() takes over the descriptor only on success, so on failure it must be closed here.
    if (directory == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::int32_t> pids;
    pids.reserve(512);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        // Skips entries such as "self" and "stat" cheaply; a name that starts with a digit but is
        // not a number is dropped by parseInteger() below.
        if (name.empty() || name.front() < '1' || name.front() > '9') continue;
        if (auto pid = parseInteger<std::int32_t>(name)) pids.push_back(*pid);
    }
    ::closedir(directory);
    return pids;
}

std::optional<std::uint64_t> LinuxProcessSource::cpuTimeNs(std::int32_t pid) {
    const auto stat = readStat(pid);
    if (!stat) return std::nullopt;
    return ticksToNanoseconds(stat->userTicks + stat->systemTicks, ticksPerSecond_);
}

std::optional<ProcessInfo> LinuxProcessSource::info(std::int32_t pid) {
    const auto stat = readStat(pid);
    if (!stat) return std::nullopt;
    ProcessInfo info;
    // Start ticks count from boot, and the division drops the fraction of a second: boot time 1000
    // with 250 ticks at 100 per second gives 1002.
    info.startTime = bootTime_ + stat->startTicks / ticksPerSecond_;
    info.comm = nonEmptyRepaired(stat->comm);
    info.parentPid = stat->parentPid;
    info.kernelThread = (stat->flags & kKernelThreadFlag) != 0;
    return info;
}

std::optional<std::string> LinuxProcessSource::name(std::int32_t pid) {
    auto text = readFile(pid, "comm", kNameBytes);
    if (!text) return std::nullopt;
    // The kernel ends the name with a newline that is not part of it. One is removed, so a newline
    // within the name stays.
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
    // The kernel gives an absolute path for a file; other targets are not paths and are refused.
    if (target[0] != '/') return std::nullopt;
    return repairedUTF8(std::string_view(target.data(), static_cast<std::size_t>(length)));
}

std::optional<std::vector<std::string>> LinuxProcessSource::parseArguments(std::string_view block,
                                                                           bool truncated) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t end = block.find('\0', at);
        // In a truncated block the last piece without a NUL is a cut argument and is dropped. The
        // bytes "a", NUL, "bc" give just "a" when truncated, and "a" and "bc" when not.
        if (end == std::string_view::npos && truncated) break;
        const std::size_t stop = end == std::string_view::npos ? block.size() : end;
        const std::string_view argument = block.substr(at, stop - at);
        // Empty and invalid arguments are left out, so a position in the result need not be the
        // position in the process's own argument list.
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
    const auto field = [&fields](std::size_t number) { return fields[number - 3]; };
    // Fields 3 to 22 are 20 entries. This check must come before the calls to field(), which does
    // not check its index.
    if (fields.size() < 22 - 2) return std::nullopt;
    StatFields stat;
    // Taken between the outer parentheses: "7 (a) b) S 1" gives the name "a) b".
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
    const auto length = readInto(pid, "stat", buffer.data(), buffer.size());
    // A full buffer may hold a cut line, whose last number could still parse but be wrong, so it
    // counts as unreadable.
    if (!length || *length == buffer.size()) return std::nullopt;
    return parseStat(std::string_view(buffer.data(), *length));
}

std::optional<std::string> LinuxProcessSource::readFile(std::int32_t pid, const char* file,
                                                        std::size_t limit, bool* truncated) const {
    // One byte more than the limit is requested, to tell a file of exactly `limit` bytes from a
    // longer one. With a limit of 256, a length of 257 means truncated, and the result is cut back
    // to 256.
    std::string contents(limit + 1, '\0');
    const auto length = readInto(pid, file, contents.data(), contents.size());
    if (!length) return std::nullopt;
    if (truncated != nullptr) *truncated = *length > limit;
    contents.resize(std::min(*length, limit));
    return contents;
}

std::optional<std::size_t> LinuxProcessSource::readInto(std::int32_t pid, const char* file,
                                                        char* buffer, std::size_t size) const {
    if (rootFd_ < 0 || pid <= 0) return std::nullopt;
    const auto path = pidPath(pid, file);
    // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps the open from
    // waiting if the name is a FIFO.
    const int fd = ::openat(rootFd_, path.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const auto length = readAll(fd, buffer, size);
    ::close(fd);
    return length;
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
        // The last line may lack a newline; the end of the text then closes it.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        // The first matching line decides: if its number does not parse, the search ends with no
        // value.
        if (line.starts_with(kKey)) return parseInteger<std::uint64_t>(line.substr(kKey.size()));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace pelmox
