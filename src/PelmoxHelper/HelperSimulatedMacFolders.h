#pragma once

#include <sys/types.h>

#include "PelmoxHelper/HelperDaemonConfig.h"
#include "Platform/Files/PinnedDirectory.h"

namespace pelmox {

// The simulated Mac's two folders as the daemon, which may run as root, uses them. Each is
// opened once without following a symbolic link, checked, and kept open: the daemon reaches
// it only through the pinned path, never again by its name.
//
// - machine (simulatedMacDirectory): the Mac the user's application runs. The daemon only
//   reads it and changes nothing there, not even its mode. It must belong to the daemon's
//   user or to an allowed client's.
// - controller (simulatedSmcDirectory): what the daemon writes, the SMC key store, the native
//   charge limit and the power settings, which the application reads. It must belong to the
//   daemon's user; group and others lose write access. Created 0755 when missing.
//
// A missing machine folder is created 0700 for the daemon's user.
struct HelperSimulatedMacFolders {
    PinnedDirectory machine;
    PinnedDirectory controller;

    // Throws std::runtime_error saying which folder is unusable and why.
    static HelperSimulatedMacFolders open(const HelperDaemonConfig& config, uid_t daemonUid);
};

}  // namespace pelmox
