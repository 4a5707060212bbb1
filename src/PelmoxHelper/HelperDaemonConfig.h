#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmox {

struct HelperDaemonConfigLoadResult;

// The daemon's configuration file: where it listens, where it keeps its state, which simulated
// Mac it drives and where it writes that Mac's controller, and who may connect. The system
// daemon reads /etc/pelmox/helper.json; a development daemon gets its own file with
// `--config FILE`.
//
// {"socketPath": "/run/pelmox/com.pelmox.app.helper.sock",
//  "stateDirectory": "/var/lib/pelmox-helper",
//  "simulatedMacDirectory": "/var/lib/pelmox-helper/simulated-mac",
//  "simulatedSmcDirectory": "/var/lib/pelmox-helper/simulated-mac",
//  "allowedClientUids": [1000],
//  "allowedClientExecutables": ["/usr/bin/Pelmox"],
//  "clientReleaseDelaySeconds": 30}
//
// The two allow-lists are required (an empty list admits nobody); simulatedSmcDirectory
// defaults to simulatedMacDirectory, the other members to the values above.
struct HelperDaemonConfig {
    static constexpr const char* defaultFile = "/etc/pelmox/helper.json";
    static constexpr const char* defaultSocketPath = "/run/pelmox/com.pelmox.app.helper.sock";
    static constexpr const char* defaultStateDirectory = "/var/lib/pelmox-helper";
    static constexpr const char* defaultSimulatedMacDirectory = "/var/lib/pelmox-helper/simulated-mac";
    static constexpr std::int64_t defaultClientReleaseDelaySeconds = 30;
    static constexpr std::int64_t maxClientReleaseDelaySeconds = 3600;
    // A config is a few hundred bytes; anything larger is not one.
    static constexpr std::size_t maxFileBytes = 64 * 1024;

    std::filesystem::path socketPath = defaultSocketPath;
    std::filesystem::path stateDirectory = defaultStateDirectory;
    std::filesystem::path simulatedMacDirectory = defaultSimulatedMacDirectory;
    // The simulated controller's folder: the SMC key store, the native charge limit and the
    // system power settings that the daemon writes and the application reads.
    std::filesystem::path simulatedSmcDirectory = defaultSimulatedMacDirectory;
    std::vector<uid_t> allowedClientUids;
    std::vector<std::filesystem::path> allowedClientExecutables;  // absolute, lexically normal
    std::chrono::seconds clientReleaseDelay{defaultClientReleaseDelaySeconds};

    // Strict: throws std::invalid_argument naming the member that is wrong (missing list,
    // relative path, a uid out of range, a socket path too long for a socket address).
    static HelperDaemonConfig fromJson(const nlohmann::json& json);

    // Reads and checks `file`. Refused, with the reason in `problem`: a file that cannot be
    // opened, is not a regular file, is writable by its group or others, is owned by a user
    // other than root and `daemonUid`, is too large, is not JSON, or fails fromJson().
    static HelperDaemonConfigLoadResult load(const std::filesystem::path& file, uid_t daemonUid);
};

struct HelperDaemonConfigLoadResult {
    std::optional<HelperDaemonConfig> config;
    std::string problem;  // why there is no config
};

}  // namespace pelmox
