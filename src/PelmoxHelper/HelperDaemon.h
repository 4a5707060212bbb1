#pragma once

namespace pelmox {

// The PelmoxHelper program: `PelmoxHelper [--config FILE]` (default /etc/pelmox/helper.json);
// `--help` and `--version` print and exit 0.
//
// Start-up, in this order: take SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGABRT away from their
// default actions (before any thread exists) and ignore SIGUSR1 and SIGUSR2, read the config (an
// unusable one is logged and admits nobody), open the socket, open the simulated Mac's folders
// (HelperSimulatedMacFolders), boot the command object on them, then serve the socket on the
// listener thread while the main thread runs the main loop. Those signals and the quit command
// end it on the main loop: the listener stops reading, the command object restores every key to
// neutral and the process exits with status 0. Sleep, wake and the lid follow the simulated
// Mac's machine file ("system.asleep", "system.lidClosed"); sleep and wake are handled on the
// main loop.
//
// Returns only on a failure before serving: 2 for bad arguments (the usage on standard error), 1
// when the config, the socket or a simulated Mac folder cannot be used.
int runHelperDaemon(int argc, char** argv);

}  // namespace pelmox
