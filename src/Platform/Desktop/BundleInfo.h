#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmox {

// The identifier, short version and names an application bundle's information file declares;
// each absent when missing or not a string.
struct BundleDescription {
    std::optional<std::string> identifier;
    std::optional<std::string> version;
    std::optional<std::string> displayName;  // "CFBundleDisplayName"
    std::optional<std::string> name;         // "CFBundleName"

    bool operator==(const BundleDescription&) const = default;
};

// An application the system knows as running, with the bundle it was launched from.
struct RunningApplication {
    std::string bundlePath;
    std::optional<std::string> bundleIdentifier;

    bool operator==(const RunningApplication&) const = default;
};

// What the system tells about application bundles: which running process is an application
// launched from a bundle, and what a bundle's information file says. Paths handed in come from
// other programs and are untrusted. Thread-safe.
class BundleInfo {
  public:
    virtual ~BundleInfo() = default;

    // No value when the system knows no application bundle for the process.
    virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) = 0;

    // No value when the bundle or its information file cannot be read.
    virtual std::optional<BundleDescription> describeBundle(const std::string& bundlePath) = 0;
};

}  // namespace pelmox
