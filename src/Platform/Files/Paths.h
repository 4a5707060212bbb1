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
    std::filesystem::path simulatedMacDir;  // $PELMOX_SIM_DIR, default <runtimeDir>/pelmox-sim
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

    using Lookup = std::function<const char*(const char*)>;

    // Reads HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR,
    // PELMOX_SIM_DIR, PELMOX_SIM_SMC_DIR, PELMOX_HELPER_SOCKET, PELMOX_HELPER_CONFIG and
    // PELMOX_DEV_HELPER; relative paths are ignored, as the XDG rules say.
    static Paths fromEnvironment(const Lookup& getenv = nullptr);

    // Everything under one directory (tests).
    static Paths underRoot(const std::filesystem::path& root);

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
