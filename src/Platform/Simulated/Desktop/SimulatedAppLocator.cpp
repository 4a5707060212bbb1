/*
 * Answers lookups from a fresh reading of the workspace on each call, so an edit needs no
 * notification to take effect.
 */
#include "Platform/Simulated/Desktop/SimulatedAppLocator.h"

#include <filesystem>

namespace pelmox {

std::optional<std::string> SimulatedAppLocator::applicationLocation(std::string_view bundleID) const {
    const SimulatedWorkspace workspace = workspace_.current();
    auto found = workspace.applications.find(bundleID);
    if (found == workspace.applications.end()) return std::nullopt;
    return found->second;
}

bool SimulatedAppLocator::fileExists(const std::string& path) const {
    if (workspace_.current().files.contains(path)) return true;
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace pelmox
