#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>

namespace pelmox::probe {

// The developer probe: `pelmox-probe <verb> [options]`. Writes results to `out`, usage and
// errors to `err`; returns the process exit status (0 success, 1 failure, 2 usage). `--help`
// prints the usage on `out`, `--version` the version.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The simulated Mac a verb works on and the folder of its controller.
struct SimulatedMacFolders {
    std::filesystem::path simDir;
    std::filesystem::path smcDir;
};

// `[--sim-dir DIR] [--smc-dir DIR]`, defaults from the environment. Unless named on its own (by
// option or $PELMOX_SIM_SMC_DIR), the controller stays in the simulated Mac's folder, also one
// given with --sim-dir, which must exist (the probe reads a Mac, it does not make one). No value
// after printing the unexpected argument or the missing folder to `err`.
std::optional<SimulatedMacFolders> parseSimulatedMacFolders(std::span<const char* const> args, std::ostream& err);

}  // namespace pelmox::probe
