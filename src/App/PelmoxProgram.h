#pragma once

namespace pelmox {

// The headless Pelmox program: sets up logging, loads the settings and runs the main queue until
// SIGINT or SIGTERM. Returns the process exit status.
int runPelmox(int argc, char** argv);

}  // namespace pelmox
