#pragma once

#include <filesystem>
#include <string>

namespace pelmox {

// The running operating system as a report names it: from uname(2) and the os-release file.
struct OperatingSystemDescription {
    std::string kernelName;     // "Linux"
    std::string kernelRelease;  // "6.1.0-18-amd64"
    std::string machine;        // "x86_64", "aarch64"
    std::string name;           // os-release NAME, "Debian GNU/Linux"; the kernel name without one
    std::string versionID;      // os-release VERSION_ID, "12"; may be empty
    std::string prettyName;     // os-release PRETTY_NAME; `name` and `versionID` without one

    // "/etc/os-release", else "/usr/lib/os-release", as the os-release rules say.
    static OperatingSystemDescription current();
    static OperatingSystemDescription read(const std::filesystem::path& osRelease,
                                           const std::filesystem::path& fallbackOSRelease);

    // "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)".
    std::string versionLine() const;
    // The system and its version to major.minor: "Debian GNU/Linux 12", "Ubuntu 24.04"; the
    // name alone without a version.
    std::string shortVersion() const;

    // The value of `key` in os-release `text` (quotes and backslash escapes undone); empty when
    // absent.
    static std::string osReleaseValue(const std::string& text, const std::string& key);
};

}  // namespace pelmox
