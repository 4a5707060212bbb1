#pragma once

#include <optional>
#include <string>

namespace pelmox {

// What this build of the application declares about itself, as the information list of an
// application bundle does; each entry absent when the build did not set it.
struct ApplicationInfo {
    std::optional<std::string> shortVersion;   // "0.1.0"
    std::optional<std::string> bundleVersion;  // the build number
    // The public key update archives must be signed with, and the https feed that lists them.
    std::optional<std::string> updatePublicKey;
    std::optional<std::string> updateFeedURL;

    // The value the build template carries until a release key is configured.
    static constexpr const char* updatePublicKeyPlaceholder = "PELMOX_UPDATE_PUBLIC_KEY_PLACEHOLDER";

    // This build's entries (set by CMake).
    static ApplicationInfo current();
};

}  // namespace pelmox
