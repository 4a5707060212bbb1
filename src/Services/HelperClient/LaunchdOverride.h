#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "Platform/System/CommandRunner.h"

namespace pelmox {

// A persistent disable override that an uninstall can leave for the helper's launchd label: no
// later registration clears it. Probed with a read-only launchctl command and repaired with
// administrator rights; both run through a CommandRunner (simulated by default).
struct LaunchdOverride {
    static constexpr const char* label = "com.pelmox.app.helper";

    // `launchctl print-disabled system`: read-only.
    static const std::vector<std::string>& probeCommand();
    // The administrator repair: `launchctl enable system/com.pelmox.app.helper` run through
    // the system's password prompt (pkexec).
    static const std::vector<std::string>& repairCommand();

    static constexpr auto probeDeadline = std::chrono::seconds(10);
    // A person answers the password prompt; give them time, but not forever.
    static constexpr auto repairDeadline = std::chrono::minutes(5);

    // The text shown while the override persists.
    static const std::string& errorMessage();

    // Whether the probe's output holds an override for the label: the first line that names
    // the label in double quotes decides ("=> disabled" or "=> true"). A run that did not start
    // or exit 0, or whose output is not UTF-8, reads as no override.
    static bool overrideInProbeResult(const CommandResult& result);

    // Runs the probe; blocks until it ends.
    static bool liveProbe(CommandRunner& runner);

    // Runs the repair; blocks until the person answers. True when it exited 0.
    static bool clearWithAdminPrivileges(CommandRunner& runner);
};

}  // namespace pelmox
