#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// What one run of the system profiler gave.
struct SystemProfilerRun {
    enum class Outcome {
        exited,        // the tool ran and exited; `exitStatus` and `output` are set
        launchFailed,  // the tool could not be started; `failure` describes why
        timedOut,      // the tool did not exit within the deadline and was terminated
    };
    Outcome outcome = Outcome::launchFailed;
    int exitStatus = 0;
    std::string output;   // standard output, raw bytes (standard error is discarded)
    std::string failure;  // description of a failed launch
};

// The operating system's version, as the process information reports it.
struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    bool operator==(const OperatingSystemVersion&) const = default;
};

// Whether the system offers its own charge limit: from 26.4 on. The application and the helper
// both go by it.
inline bool systemOffersChargeLimit(OperatingSystemVersion osVersion) {
    return osVersion.major > 26 || (osVersion.major == 26 && osVersion.minor >= 4);
}

// System facts: the operating system's version, sysctl values and the system profiler. Our
// stand-in for the process information, `sysctlbyname` and "/usr/sbin/system_profiler".
// Implementations are safe from any thread.
class SystemInfo {
  public:
    virtual ~SystemInfo() = default;

    virtual OperatingSystemVersion operatingSystemVersion() const = 0;

    // The string value of a sysctl such as "hw.model" or "machdep.cpu.brand_string", without
    // its terminating NUL; "" when the value is empty, no value when the name is unknown.
    virtual std::optional<std::string> sysctlString(std::string_view name) const = 0;

    // A sysctl read as a 32-bit integer, such as "hw.optional.arm64"; no value when the name is
    // unknown.
    virtual std::optional<std::int32_t> sysctlInt32(std::string_view /*name*/) const { return std::nullopt; }

    // Runs the system profiler with `arguments` (for example "SPPowerDataType", "-xml", or
    // "SPHardwareDataType", "-detailLevel", "mini") and waits at most `timeout` for it to exit.
    // Blocks the caller.
    virtual SystemProfilerRun runSystemProfiler(const std::vector<std::string>& arguments,
                                                Duration timeout) const = 0;
};

}  // namespace pelmox
