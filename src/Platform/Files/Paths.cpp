/*
 * Works out the application's folders from environment variables, or places them all under one
 * root. fromEnvironment fills the paths in order, because later defaults build on earlier results.
 * It ends by letting followSystemHelper replace the simulated Mac's folders, which depends on the
 * helper paths and flags set before it.
 */
#include "Platform/Files/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pelmox {
namespace {

// An unset, empty or relative HOME falls through to the user's password entry, and /tmp is the
// last resort.
std::filesystem::path homeDirectory(const Paths::Lookup& getenv) {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/tmp";
}

// An empty value counts as relative, since its first character is the terminator, and so yields
// the fallback.
std::filesystem::path absoluteOr(const Paths::Lookup& getenv, const char* name,
                                 const std::filesystem::path& fallback) {
    const char* value = getenv(name);
    if (value == nullptr || value[0] != '/') return fallback;
    return value;
}

}  // namespace

Paths Paths::fromEnvironment(const Lookup& lookup) {
    // An empty lookup stands for the process environment.
    const Lookup getenv = lookup ? lookup : Lookup([](const char* name) { return std::getenv(name); });
    Paths paths;
    paths.home = homeDirectory(getenv);
    paths.configHome = absoluteOr(getenv, "XDG_CONFIG_HOME", paths.home / ".config");
    paths.dataHome = absoluteOr(getenv, "XDG_DATA_HOME", paths.home / ".local" / "share");
    paths.stateHome = absoluteOr(getenv, "XDG_STATE_HOME", paths.home / ".local" / "state");
    paths.cacheHome = absoluteOr(getenv, "XDG_CACHE_HOME", paths.home / ".cache");
    // For uid 1000 the fallback is /tmp/pelmox-1000, which puts the default simulated Mac in
    // /tmp/pelmox-1000/pelmox-sim.
    paths.runtimeDir = absoluteOr(getenv, "XDG_RUNTIME_DIR",
                                  std::filesystem::path("/tmp") / ("pelmox-" + std::to_string(getuid())));
    paths.simulatedMacDir = absoluteOr(getenv, "PELMOX_SIM_DIR", paths.runtimeDir / "pelmox-sim");
    paths.simulatedSmcDir = absoluteOr(getenv, "PELMOX_SIM_SMC_DIR", paths.simulatedMacDir);
    // The fallback is the member's own initial value, so an unset variable leaves the built-in
    // path.
    paths.helperSocket = absoluteOr(getenv, "PELMOX_HELPER_SOCKET", paths.helperSocket);
    paths.helperConfigFile = absoluteOr(getenv, "PELMOX_HELPER_CONFIG", paths.helperConfigFile);
    const char* development = getenv("PELMOX_DEV_HELPER");
    paths.developmentHelperRequested = development != nullptr && std::string(development) == "1";
    // Uses the same test as absoluteOr: a relative value that was ignored there does not count as
    // a choice here either.
    const auto given = [&getenv](const char* name) {
        const char* value = getenv(name);
        return value != nullptr && value[0] == '/';
    };
    paths.simulatedMacChosen = given("PELMOX_SIM_DIR") || given("PELMOX_SIM_SMC_DIR");
    paths.followSystemHelper(systemSimulatedMacDir, systemSimulatedSmcDir);
    return paths;
}

bool Paths::systemHelperInUse() const {
    if (developmentHelperRequested) return false;
    struct stat info {};
    // stat lets the config file be reached through a link, while lstat below wants the socket
    // itself at its path.
    if (::stat(helperConfigFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::lstat(helperSocket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void Paths::followSystemHelper(const std::filesystem::path& machineDir, const std::filesystem::path& smcDir) {
    if (simulatedMacChosen || !systemHelperInUse()) return;
    struct stat info {};
    // lstat makes a symbolic link fail the directory test, even one that leads to a folder of this
    // user's. Only machineDir must belong to the user; smcDir may have another owner.
    if (::lstat(machineDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return;
    simulatedMacDir = machineDir;
    simulatedSmcDir = smcDir;
}

Paths Paths::underRoot(const std::filesystem::path& root) {
    Paths paths;
    paths.home = root / "home";
    paths.configHome = root / "config";
    paths.dataHome = root / "data";
    paths.stateHome = root / "state";
    paths.cacheHome = root / "cache";
    paths.runtimeDir = root / "run";
    paths.simulatedMacDir = root / "sim";
    paths.simulatedSmcDir = paths.simulatedMacDir;
    paths.helperStateDir = root / "helper-state";
    paths.helperSocket = root / "run" / "helper.sock";
    paths.helperConfigFile = root / "etc" / "helper.json";
    return paths;
}

}  // namespace pelmox
