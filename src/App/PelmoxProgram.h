#pragma once

namespace pelmox {

// The Pelmox program: sets up logging, then runs the application delegate's launch (see
// AppDelegate) and the event loop until SIGINT, SIGTERM or "Quit Pelmox", and takes the
// application down again (SIGHUP, a closing terminal, ends it as SIGTERM does); it prints one
// line saying where its logs and settings are. It refuses to run on a Mac without Apple silicon (an alert, then exit
// 0); a second copy asks the running one to come to the front and exits 0; it returns 1 when
// the simulated Mac cannot be opened. Every launch step, every delivered state and every new
// display state is logged at debug level ("PELMOX_LOG_LEVEL=debug").
//
// `Pelmox intent <command>` instead runs one app intent (runIntentCommand) and exits; --help and
// --version print and exit 0; anything else on the command line is a usage error (exit 2).
int runPelmox(int argc, char** argv);

}  // namespace pelmox
