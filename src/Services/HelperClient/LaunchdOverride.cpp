/*
 * Finds out whether launchd holds a disable override for the helper's label, and lifts it with
 * administrator rights. liveProbe() runs the read-only command and passes its result to
 * overrideInProbeResult(), which judges the text without running anything.
 * clearWithAdminPrivileges() reports how the repair command ended and does not probe again.
 */
#include "Services/HelperClient/LaunchdOverride.h"

#include <algorithm>
#include <string_view>

#include "Platform/Values/UTF8.h"

namespace pelmox {

const std::vector<std::string>& LaunchdOverride::probeCommand() {
    static const std::vector<std::string> command{"/bin/launchctl", "print-disabled", "system"};
    return command;
}

const std::vector<std::string>& LaunchdOverride::repairCommand() {
    static const std::vector<std::string> command{"/usr/bin/pkexec", "/bin/launchctl", "enable",
                                                  std::string("system/") + label};
    return command;
}

const std::string& LaunchdOverride::errorMessage() {
    static const std::string message =
        std::string("A previous uninstall left the helper switched off at the system level. Try again and enter your "
                    "admin password when macOS asks — or run  ") +
        "sudo launchctl enable system/com.pelmox.app.helper" + "  in Terminal.";
    return message;
}

bool LaunchdOverride::overrideInProbeResult(const CommandResult& result) {
    if (!result.started || result.exitStatus != 0) return false;
    const std::string_view output = result.standardOutput;
    if (!isValidUTF8(output)) return false;
    // The quotes keep longer labels apart: a line for "com.pelmox.app.helper.dev" does not match,
    // because the closing quote must follow directly.
    const std::string quotedLabel = std::string("\"") + label + "\"";
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = std::min(output.find('\n', start), output.size());
        const auto line = output.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.find(quotedLabel) == std::string_view::npos) continue;
        // Returns on the first line that names the label, so "=> enabled" there means no override,
        // whatever later lines say.
        return line.find("=> disabled") != std::string_view::npos || line.find("=> true") != std::string_view::npos;
    }
    return false;
}

namespace {

CommandResult runCommand(CommandRunner& runner, const std::vector<std::string>& command,
                         std::chrono::milliseconds deadline) {
    // The first element is the program and the rest are its arguments, so the command must not be
    // empty.
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    return runner.run(command.front(), arguments, deadline);
}

}  // namespace

bool LaunchdOverride::liveProbe(CommandRunner& runner) {
    return overrideInProbeResult(runCommand(runner, probeCommand(), probeDeadline));
}

bool LaunchdOverride::clearWithAdminPrivileges(CommandRunner& runner) {
    const auto result = runCommand(runner, repairCommand(), repairDeadline);
    // A prompt that is dismissed or a repair that fails exits with another status and reads as
    // false.
    return result.started && result.exitStatus == 0;
}

}  // namespace pelmox
