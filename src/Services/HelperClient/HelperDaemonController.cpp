/*
 * Puts refusal rules in front of registering the helper daemon, then passes the call on to the
 * wrapped service. liveChecks() gathers the facts of the running process, the constructor keeps
 * them, and registerService() judges them at each call. The environment and names are a snapshot,
 * while the two location and release questions are functions asked anew each time.
 */
#include "Services/HelperClient/HelperDaemonController.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/Files/Paths.h"

namespace pelmox {
namespace {

// The kernel keeps at most 15 characters of the name here, so a longer one arrives cut. An
// unreadable file gives an empty name.
std::string processName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

HelperDaemonController::Checks HelperDaemonController::liveChecks() {
    Checks checks;
    checks.environment = processEnvironment();
    checks.processName = processName();
    std::error_code error;
    // With the error code overload a failed read gives an empty path instead of throwing.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    checks.bundlePath = executable.string();
    const auto environment = checks.environment;
    const auto name = checks.processName;
    const auto home = Paths::fromEnvironment().home;
    // Captures copies, because the function outlives this call.
    checks.isInstalledLocation = [environment, name, executable, home] {
        if (HelperRegistrationPolicy::isRunningUnderXCTest(environment, name)) return false;
        return HelperRegistrationPolicy::isInstalledProgramLocation(executable, home);
    };
    checks.isDeveloperIDSigned = [executable] { return HelperRegistrationPolicy::isReleaseInstall(executable); };
    return checks;
}

HelperDaemonController::HelperDaemonController(std::shared_ptr<HelperServiceController> service, Checks checks)
    : service_(std::move(service)), checks_(std::move(checks)) {}

void HelperDaemonController::registerService() {
    // Tested before the override is considered, so no environment setting lifts this refusal.
    if (HelperRegistrationPolicy::isRunningUnderXCTest(checks_.environment, checks_.processName)) {
        throw RegistrationRefused::runningUnderXCTest();
    }
    // Both checks always run, also when the override will lift them.
    const bool installed = checks_.isInstalledLocation ? checks_.isInstalledLocation() : false;
    const bool signedRelease = checks_.isDeveloperIDSigned ? checks_.isDeveloperIDSigned() : false;
    if (auto refusal = HelperRegistrationPolicy::registrationRefusal(checks_.environment, installed, signedRelease,
                                                                     checks_.bundlePath)) {
        throw *refusal;
    }
    service_->registerService();
}

}  // namespace pelmox
