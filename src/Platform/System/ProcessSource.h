#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmox {

// What the kernel's per-process record tells about one process.
struct ProcessInfo {
    std::uint64_t startTime = 0;      // whole seconds since the Unix epoch
    std::optional<std::string> comm;  // the short command name (at most 16 bytes); none when empty
    std::int32_t parentPid = 0;
    bool kernelThread = false;  // a thread of the kernel itself, not a user program

    bool operator==(const ProcessInfo&) const = default;
};

// The operating system's view of its processes, for CPU-time sampling and for recognising
// programs. Every query may fail for a process (it exited, or its owner hides it from us): the
// answer is then "nothing", never an error. Texts are valid UTF-8 (invalid bytes repaired).
//
// Everything here is taken from other programs and untrusted: argument vectors may hold keys and
// tokens, so callers match against them and let nothing of them out but what they state.
// Implementations are safe to call from any thread.
class ProcessSource {
  public:
    virtual ~ProcessSource() = default;

    // The ids of all processes, kernel threads included; no value when the listing fails.
    virtual std::optional<std::vector<std::int32_t>> listPids() = 0;

    // Accumulated user plus system CPU time, all threads, in nanoseconds.
    virtual std::optional<std::uint64_t> cpuTimeNs(std::int32_t pid) = 0;

    virtual std::optional<ProcessInfo> info(std::int32_t pid) = 0;

    // The process name as the system reports it (up to 255 bytes).
    virtual std::optional<std::string> name(std::int32_t pid) = 0;

    // The argument vector, argv[0] first; empty and undecodable entries are left out, and no
    // value when nothing is left.
    virtual std::optional<std::vector<std::string>> arguments(std::int32_t pid) = 0;

    // The absolute path of the running executable.
    virtual std::optional<std::string> executablePath(std::int32_t pid) = 0;
};

}  // namespace pelmox
