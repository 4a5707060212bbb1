#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Logging/Logger.h"
#include "Platform/System/HelperServiceController.h"

namespace pelmox {

struct Paths;

// The system's service management and launchd for the helper daemon, simulated for one user.
//
// The registration lives in a JSON file under the user's data folder, so a person (or a test, or
// the developer probe) can read and edit it while Pelmox runs:
//
// {"registered": true, "approved": false, "registerErrors": [1, 1], "unregisterErrors": [],
//  "launchdDisableOverride": false, "daemonPid": 4242}
//
// - not registered: "registered" false or no file; registered and "approved": enabled;
//   registered and not approved: requires approval (the person allows it in "System Settings",
//   here by setting "approved"). A helper executable that does not exist: not found.
// - "registerErrors" and "unregisterErrors" hold error codes of the service-management domain
//   that the next calls fail with, one per call (code 1: "Operation not permitted").
// - the approval stays with the application, as the system's "Allow in the Background" switch
//   does: registering again after an unregister needs no new approval. Unregistering ends a
//   development daemon the service started.
// - "launchdDisableOverride": the persistent disable override an uninstall can leave for the
//   helper's label; while it is set every registration fails with "Operation not permitted".
//   The simulated launchctl reports and clears it.
//
// On demand, as launchd does: when the service is enabled and a client connects while nothing
// listens, startDaemonIfNeeded() starts the real PelmoxHelper as a development daemon of this
// user, with a generated config (mode 0600: socket and state directory under the user's runtime
// and state folders, the app's simulated Mac, this uid and the client programs allowed), a
// fixed argv and no shell, in a session of its own so that it outlives its starter as a daemon
// does. Its standard output and error go to "daemon.log" in its state directory (moved to
// "daemon.log.1" at a start once it has grown past daemonLogMaxBytes). Starting and
// unregistering take the registration's lock, so that an unregister from another process never
// leaves a daemon running.
//
// Thread-safe. Every call reads the file afresh.
class SimulatedHelperService : public std::enable_shared_from_this<SimulatedHelperService> {
public:
    struct Config {
        std::filesystem::path registrationFile;
        std::filesystem::path helperExecutable;
        std::filesystem::path daemonDirectory;  // socket and config; private to the user
        std::filesystem::path stateDirectory;   // the daemon's state.json and log
        std::filesystem::path simulatedMacDirectory;
        // Where the daemon writes the simulated controller, which the app reads; empty: the
        // simulated Mac's own folder.
        std::filesystem::path simulatedSmcDirectory;
        // The programs the daemon admits: the one starting it, and the application and the
        // developer probe of the same installation, so that either may reach a daemon the
        // other started.
        std::vector<std::filesystem::path> clientExecutables;
        uid_t uid = 0;
        std::chrono::seconds clientReleaseDelay{30};
        // How long a starting daemon may take to listen.
        std::chrono::milliseconds startTimeout{10'000};
        // A daemon log this large is moved to "daemon.log.1" when the next daemon starts.
        std::uintmax_t daemonLogMaxBytes = 1u << 20;

        std::filesystem::path socketPath() const { return daemonDirectory / "helper.sock"; }
        std::filesystem::path configFile() const { return daemonDirectory / "helper.json"; }
        std::filesystem::path daemonLog() const { return stateDirectory / "daemon.log"; }
    };

    static constexpr const char* registrationFileName = "helper-service.json";

    // The application's layout: the registration in Paths::userDataDir(), the daemon's socket
    // under the runtime folder, its state under the state folder, the app's simulated Mac, the
    // client programs of clientProgramsBeside() and the helper of findProgram().
    static Config configFor(const Paths& paths);

    // The program `name` ("PelmoxHelper", "Pelmox", "pelmox-probe") beside `executable` (an
    // installed layout), else the one of the build tree this program was built in; no value when
    // neither exists.
    static std::optional<std::filesystem::path> findProgram(const std::filesystem::path& executable,
                                                            const std::string& name);
    // `executable` and the application and probe found by findProgram(), resolved.
    static std::vector<std::filesystem::path> clientProgramsBeside(const std::filesystem::path& executable);

    // The resolved path of the running program (/proc/self/exe).
    static std::filesystem::path ownExecutable();

    explicit SimulatedHelperService(Config config);

    const Config& config() const { return config_; }

    HelperServiceStatus status() const;
    // Throws ServiceManagementError (an injected error, a missing helper, an unwritable file).
    void registerService();
    void unregisterService();

    // A fresh controller over this service, as the manager's factory makes them.
    std::shared_ptr<HelperServiceController> makeController();

    // What a person does in System Settings: allow (or disallow) the registered daemon.
    void setApproved(bool approved);
    // The next registrations (or unregistrations) fail with these service-management codes.
    void injectRegisterErrors(const std::vector<int>& codes);
    void injectUnregisterErrors(const std::vector<int>& codes);

    bool launchdDisableOverride() const;
    void setLaunchdDisableOverride(bool present);

    // Starts the development daemon when the service is enabled and nothing listens on its
    // socket, and waits until it listens. True when a daemon listens on return. Blocks for as
    // long as a starting daemon needs (at most startTimeout); call it off the main thread.
    bool startDaemonIfNeeded();

    // The daemon this service started last, while it runs.
    std::optional<pid_t> runningDaemonPid() const;

    // The daemon answers connections on the socket.
    bool daemonListening() const;

private:
    struct Registration {
        bool registered = false;
        bool approved = false;
        std::vector<int> registerErrors;
        std::vector<int> unregisterErrors;
        bool launchdDisableOverride = false;
        std::optional<pid_t> daemonPid;
        nlohmann::json source = nlohmann::json::object();  // members we do not know are kept
    };

    Registration read() const;
    void write(const Registration& registration) const;
    HelperServiceStatus statusOf(const Registration& registration) const;
    std::optional<std::string> writeDaemonConfig() const;
    std::optional<pid_t> launchDaemon();
    void rotateDaemonLog() const;
    bool waitUntilListening(pid_t pid) const;
    void stopDaemon(pid_t pid) const;
    bool isOurDaemon(pid_t pid) const;

    Config config_;
    mutable std::mutex mutex_;
    Logger log_{"com.pelmox.sim", "HelperService"};
};

}  // namespace pelmox
