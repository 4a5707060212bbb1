#pragma once

namespace pelmox {

// The headless Pelmox program: sets up logging and the settings, opens the main road of
// readings (the registry and power-sources providers on the simulated Mac, the history database
// and the power monitor), hands every reading to the power view model, starts the monitor at the
// settings' idle polling interval and runs the main queue, logging every delivered state and
// every new display state at debug level ("PELMOX_LOG_LEVEL=debug"). It also watches the
// system's own charge control on the simulated Mac (the charge gate, the inferred system limit,
// other charge limiters and calibration cycles) and logs what it sees, runs the helper manager
// over the simulated service management, and the smart top-off and low-power rule engines on the
// simulated calendar, location and notifications. It
// samples the CPU time of this machine's processes at the settings' process sampling interval,
// apportions the CPU package power of the readings to processes and AI agents, and writes their
// energy into the history every minute. It runs the MCP server while the user default
// "Pelmox.mcpServerEnabled" is on. At the end of launch it schedules the update check (dormant
// unless this build is configured for signed updates) and registers the login item unless the
// person switched it off. On SIGINT or SIGTERM it stops the monitor, stores the
// open power session, flushes the process and agent energy and returns 0; it returns 1 when the
// simulated Mac cannot be opened.
//
// `Pelmox intent <command>` instead runs one app intent (runIntentCommand) and exits.
int runPelmox(int argc, char** argv);

}  // namespace pelmox
