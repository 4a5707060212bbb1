/*
 * Builds a description of the system from two sources, the uname call and an os-release text, and
 * formats it for display. Reading fills the gaps in order: the name falls back to the kernel's,
 * and the pretty name is then composed from the name and version. The formatting methods only join
 * these stored fields.
 */
#include "Platform/Hardware/OperatingSystemDescription.h"

#include <sys/utsname.h>

#include <sstream>

#include "Platform/Files/UntrustedFile.h"

namespace pelmox {
namespace {

constexpr std::size_t maxOSReleaseBytes = 64 * 1024;

// A shell-style value: "double quoted" with backslash escapes, 'single quoted', or bare.
std::string unquoted(const std::string& raw) {
    // Single quotes know no escapes, so the text between them is taken as it stands.
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') return raw.substr(1, raw.size() - 2);
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
    std::string value;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        // A backslash is dropped and the character after it kept, so "a\"b" gives a"b. The bound
        // stops a backslash just before the closing quote from pulling that quote into the value;
        // the backslash itself is kept then.
        if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
        value += raw[i];
    }
    return value;
}

// "12.4.1" → "12.4"; "12" → "12".
std::string majorMinor(const std::string& version) {
    const auto first = version.find('.');
    if (first == std::string::npos) return version;
    const auto second = version.find('.', first + 1);
    return second == std::string::npos ? version : version.substr(0, second);
}

}  // namespace

// The first line that starts with the key and "=" wins. A missing key and an empty value both give
// an empty string.
std::string OperatingSystemDescription::osReleaseValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    const std::string prefix = key + "=";
    while (std::getline(lines, line)) {
        // rfind with position 0 tests only the start of the line, so NAME does not match within
        // PRETTY_NAME=.
        if (line.rfind(prefix, 0) == 0) return unquoted(line.substr(prefix.size()));
    }
    return {};
}

OperatingSystemDescription OperatingSystemDescription::read(const std::filesystem::path& osRelease,
                                                            const std::filesystem::path& fallbackOSRelease) {
    OperatingSystemDescription description;
    utsname names{};
    if (::uname(&names) == 0) {
        description.kernelName = names.sysname;
        description.kernelRelease = names.release;
        description.machine = names.machine;
    }
    auto text = readUntrustedFile(osRelease, maxOSReleaseBytes);
    // The fallback is read only when the first file gives no value, which includes one above the
    // size limit; a readable file that lacks a key is not supplemented from it.
    if (!text) text = readUntrustedFile(fallbackOSRelease, maxOSReleaseBytes);
    const std::string release = text.value_or("");
    description.name = osReleaseValue(release, "NAME");
    description.versionID = osReleaseValue(release, "VERSION_ID");
    description.prettyName = osReleaseValue(release, "PRETTY_NAME");
    // The name must be settled before the pretty name, which is built from it: "Linux" with
    // version "12.4" gives "Linux 12.4", and without a version just "Linux".
    if (description.name.empty()) description.name = description.kernelName.empty() ? "Linux" : description.kernelName;
    if (description.prettyName.empty()) {
        description.prettyName = description.name + (description.versionID.empty() ? "" : " " + description.versionID);
    }
    return description;
}

OperatingSystemDescription OperatingSystemDescription::current() {
    return read("/etc/os-release", "/usr/lib/os-release");
}

std::string OperatingSystemDescription::versionLine() const {
    std::string line = prettyName;
    if (!kernelName.empty()) line += " (" + kernelName + " " + kernelRelease + ")";
    return line;
}

// Shortens the version to two parts: "Linux" with "12.4.1" gives "Linux 12.4".
std::string OperatingSystemDescription::shortVersion() const {
    return versionID.empty() ? name : name + " " + majorMinor(versionID);
}

}  // namespace pelmox
