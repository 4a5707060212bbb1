/*
 * Opens and checks both folders before returning either, so the caller gets the pair or an
 * exception. The checks run on folders already opened, so what is judged is what is later used.
 */
#include "PelmoxHelper/HelperSimulatedMacFolders.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmox {
namespace {

[[noreturn]] void refuse(const PinnedDirectory& folder, const std::string& role, const std::string& problem) {
    throw std::runtime_error(role + " " + folder.name().string() + " " + problem);
}

std::string ownedBy(const PinnedDirectory& folder) {
    return "belongs to uid " + std::to_string(folder.owner());
}

}  // namespace

HelperSimulatedMacFolders HelperSimulatedMacFolders::open(const HelperDaemonConfig& config, uid_t daemonUid) {
    const auto& clients = config.allowedClientUids;
    // The user's folders may lie in the user's home; the daemon's own only in its user's or root's.
    std::vector<uid_t> machineOwners = clients;
    machineOwners.push_back(daemonUid);
    PinnedDirectory machine = PinnedDirectory::open(config.simulatedMacDirectory, 0700, machineOwners);
    // Root gets no special pass: a folder of uid 0 is refused unless 0 is the daemon's user or an
    // allowed client.
    if (machine.owner() != daemonUid && std::find(clients.begin(), clients.end(), machine.owner()) == clients.end()) {
        refuse(machine, "simulated Mac", ownedBy(machine) + ", neither the daemon's user nor an allowed client");
    }
    PinnedDirectory controller = PinnedDirectory::open(config.simulatedSmcDirectory, 0755, {daemonUid});
    if (controller.owner() != daemonUid) {
        refuse(controller, "simulated SMC folder",
               ownedBy(controller) + ", not the daemon's user " + std::to_string(daemonUid) +
                   ": give simulatedSmcDirectory a folder of the daemon's own");
    }
    // Mode 0775 becomes 0755, while 0755 or 0700 is left untouched. Comes after the owner check,
    // so another user's folder is not altered.
    if ((controller.mode() & 022) != 0) controller.setMode(controller.mode() & ~mode_t{022});
    return {std::move(machine), std::move(controller)};
}

}  // namespace pelmox
