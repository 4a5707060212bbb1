#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pelmox {

// Where Pelmox keeps its files. Every root comes from the environment (XDG base directories) or
// is set directly, so tests and development daemons never touch the user's real folders.
// Depends on nothing but the standard library: the stdio bridge links this file alone.
struct Paths {
    std::filesystem::path home;
    std::filesystem::path configHome;   // $XDG_CONFIG_HOME, default ~/.config
    std::filesystem::path dataHome;     // $XDG_DATA_HOME, default ~/.local/share
    std::filesystem::path stateHome;    // $XDG_STATE_HOME, default ~/.local/state
    std::filesystem::path cacheHome;    // $XDG_CACHE_HOME, default ~/.cache
    std::filesystem::path runtimeDir;   // $XDG_RUNTIME_DIR, default /tmp/pelmox-<uid>
    // $PELMOX_SIM_DIR; default <runtimeDir>/pelmox-sim, or the system layout's folder while the
    // system daemon is in use (systemSimulatedMacDir, when it is this user's).
    std::filesystem::path simulatedMacDir;
    // Where the helper writes the simulated Mac's SMC key store and native charge limit:
    // $PELMOX_SIM_SMC_DIR, default simulatedMacDir (a root helper keeps them in a folder of its
    // own, which the application only reads).
    std::filesystem::path simulatedSmcDir;
    std::filesystem::path helperStateDir = "/var/lib/pelmox-helper";
    // The system daemon's socket and config file ($PELMOX_HELPER_SOCKET, $PELMOX_HELPER_CONFIG):
    // when both exist, the system daemon is installed and the application uses it.
    std::filesystem::path helperSocket = "/run/pelmox/com.pelmox.app.helper.sock";
    std::filesystem::path helperConfigFile = "/etc/pelmox/helper.json";
    // $PELMOX_DEV_HELPER="1": the application starts and uses its own development daemon even
    // when the system daemon is installed.
    bool developmentHelperRequested = false;

    // The simulated Mac of a system install, as the example config of the daemon and the README
    // lay it out: the user's machine folder, and the root daemon's controller folder.
    static inline const std::filesystem::path systemSimulatedMacDir = "/var/lib/pelmox/simulated-mac";
    static inline const std::filesystem::path systemSimulatedSmcDir = "/var/lib/pelmox/smc";

    using Lookup = std::function<const char*(const char*)>;

    // Reads HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR,
    // PELMOX_SIM_DIR, PELMOX_SIM_SMC_DIR, PELMOX_HELPER_SOCKET, PELMOX_HELPER_CONFIG and
    // PELMOX_DEV_HELPER; relative paths are ignored, as the XDG rules say.
    static Paths fromEnvironment(const Lookup& getenv = nullptr);

    // Everything under one directory (tests).
    static Paths underRoot(const std::filesystem::path& root);

    // The system daemon's config file and socket both exist (and no development daemon was asked
    // for): the application uses the system daemon.
    bool systemHelperInUse() const;
    // While the system daemon is in use and neither simulated-Mac variable was given: the
    // application watches the system layout's simulated Mac, `machineDir` with the controller in
    // `smcDir`, when `machineDir` is a folder of this user's. Leaves the paths as they are
    // otherwise.
    void followSystemHelper(const std::filesystem::path& machineDir, const std::filesystem::path& smcDir);
    // Whether PELMOX_SIM_DIR or PELMOX_SIM_SMC_DIR named the folders.
    bool simulatedMacChosen = false;

    // The application's own folder of user data (the "Application Support/Pelmox" folder).
    std::filesystem::path userDataDir() const { return dataHome / "Pelmox"; }
    std::filesystem::path databaseFile() const { return userDataDir() / "pelmox.db"; }
    std::filesystem::path mcpEndpointFile() const { return userDataDir() / "mcp-endpoint"; }
    std::filesystem::path mcpTokenFile() const { return userDataDir() / "mcp-token"; }
    std::filesystem::path configDir() const { return configHome / "Pelmox"; }
    std::filesystem::path defaultsFile() const { return configDir() / "defaults.json"; }
    std::filesystem::path stateDir() const { return stateHome / "Pelmox"; }
    std::filesystem::path logDir() const { return stateDir() / "logs"; }
    // Crash reports of Pelmox and its helper, and the private folder of diagnostic reports
    // written for a support e-mail.
    std::filesystem::path crashReportDir() const { return stateDir() / "DiagnosticReports"; }
    std::filesystem::path diagnosticsDir() const { return stateDir() / "diagnostics"; }
};

}  // namespace pelmox
