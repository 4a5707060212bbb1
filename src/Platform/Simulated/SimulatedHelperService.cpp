/*
 * Keeps a helper daemon's registration in a JSON file and runs the daemon as an ordinary process.
 * Changes to the registration go through changeRegistration, which reads, alters and rewrites the
 * file under a mutex and a file lock, while plain queries read it without locking. Starting
 * requires an enabled registration and no listener on the socket; it writes the daemon's config,
 * launches it, records its pid and then waits for the socket. Unregistering removes that pid from
 * the record and afterwards signals the process, provided it still runs the helper program.
 */
#include "Platform/Simulated/SimulatedHelperService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/BoundedJson.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Files/Paths.h"
#include "Platform/System/ProcessSpawn.h"

namespace pelmox {
namespace {

// How long a change waits for another holder of the registration's lock before it fails with EIO.
constexpr auto lockTimeout = std::chrono::milliseconds(2000);

std::string messageFor(int code) {
    if (code == ServiceManagementError::operationNotPermitted) return "Operation not permitted";
    return "The service management refused the request (error " + std::to_string(code) + ")";
}

// Tolerates a hand-edited file: a missing member or one that is no array gives an empty list, and
// entries that are not integers are skipped. [1, "x", 5] gives 1 and 5.
std::vector<int> codesFrom(const nlohmann::json& document, const char* member) {
    std::vector<int> codes;
    const auto found = document.find(member);
    if (found == document.end() || !found->is_array()) return codes;
    for (const auto& code : *found) {
        if (code.is_number_integer()) codes.push_back(code.get<int>());
    }
    return codes;
}

// Only a JSON true counts; a missing member, 1 or "true" reads as false.
bool boolFrom(const nlohmann::json& document, const char* member) {
    const auto found = document.find(member);
    return found != document.end() && found->is_boolean() && found->get<bool>();
}

// A directory only this user may use: created 0700 when missing; an existing one must be a real
// directory (not a link) owned by `uid` and closed to others.
std::optional<std::string> ensureOwnDirectory(const std::filesystem::path& dir, uid_t uid) {
    if (auto problem = ensurePrivateDirectory(dir, 0700)) return problem;
    struct stat info {};
    // lstat does not follow a link, so a link to a directory fails the next test instead of
    // passing as its target.
    if (::lstat(dir.c_str(), &info) != 0) return "cannot inspect " + dir.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return dir.string() + " is not a directory";
    if (info.st_uid != uid) return dir.string() + " belongs to another user";
    // The mask covers the group and other bits: 0750 leaves 0050 and is refused, 0700 leaves 0 and
    // passes.
    if ((info.st_mode & 0077) != 0) return dir.string() + " is open to other users";
    return std::nullopt;
}

std::vector<std::string> clientExecutableTexts(const std::vector<std::filesystem::path>& programs) {
    std::vector<std::string> texts;
    for (const auto& program : programs) texts.push_back(program.string());
    return texts;
}

// Forwards each call to the shared service, which stays alive as long as a controller refers to
// it.
class SimulatedHelperServiceController final : public HelperServiceController {
public:
    explicit SimulatedHelperServiceController(std::shared_ptr<SimulatedHelperService> service)
        : service_(std::move(service)) {}

    HelperServiceStatus status() override { return service_->status(); }
    void registerService() override { service_->registerService(); }
    void unregisterService() override { service_->unregisterService(); }

private:
    std::shared_ptr<SimulatedHelperService> service_;
};

}  // namespace

// Gives an empty path when the link cannot be read.
std::filesystem::path SimulatedHelperService::ownExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::optional<std::filesystem::path> SimulatedHelperService::findProgram(const std::filesystem::path& executable,
                                                                        const std::string& name) {
    // The directory of the running program comes first, so a program installed beside it wins over
    // one in the build tree.
    std::vector<std::filesystem::path> candidates{executable.parent_path() / name};
#ifdef PELMOX_BUILD_PROGRAM_DIRS
    // "Pelmox=<dir>|PelmoxHelper=<dir>|pelmox-probe=<dir>" of the build tree.
    const std::string_view dirs = PELMOX_BUILD_PROGRAM_DIRS;
    // Walks the entries between the bars. For "A=/x|B=/y", of 9 characters, the first entry ends
    // at 4 and the next starts at 5; no further bar is found, so the end is cut to 9 and start
    // becomes 10, which ends the loop.
    for (std::size_t start = 0; start < dirs.size();) {
        const auto end = std::min(dirs.find('|', start), dirs.size());
        const auto entry = dirs.substr(start, end - start);
        if (const auto equals = entry.find('='); equals != std::string_view::npos && entry.substr(0, equals) == name) {
            candidates.emplace_back(std::filesystem::path(std::string(entry.substr(equals + 1))) / name);
        }
        start = end + 1;
    }
#endif
    for (const auto& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> SimulatedHelperService::clientProgramsBeside(const std::filesystem::path& executable) {
    // The calling program is listed first, whether or not the named programs are found.
    std::vector<std::filesystem::path> programs{executable};
    for (const char* name : {"Pelmox", "pelmox-probe"}) {
        const auto found = findProgram(executable, name);
        if (!found) continue;
        std::error_code error;
        // Resolving links first lets the duplicate test below compare real paths. A program that
        // cannot be resolved is left out.
        auto resolved = std::filesystem::canonical(*found, error);
        if (error) continue;
        if (std::find(programs.begin(), programs.end(), resolved) == programs.end()) programs.push_back(resolved);
    }
    return programs;
}

SimulatedHelperService::Config SimulatedHelperService::configFor(const Paths& paths) {
    Config config;
    config.registrationFile = paths.userDataDir() / registrationFileName;
    config.daemonDirectory = paths.runtimeDir / "pelmox-helper";
    config.stateDirectory = paths.stateHome / "Pelmox" / "helper";
    config.simulatedMacDirectory = paths.simulatedMacDir;
    config.simulatedSmcDirectory = paths.simulatedSmcDir;
    const auto own = ownExecutable();
    config.clientExecutables = clientProgramsBeside(own);
    // When the helper is not found, the path beside this program is kept, so statusOf can report
    // notFound and error messages can name a place.
    config.helperExecutable = findProgram(own, "PelmoxHelper").value_or(own.parent_path() / "PelmoxHelper");
    config.uid = ::getuid();
    return config;
}

SimulatedHelperService::SimulatedHelperService(Config config) : config_(std::move(config)) {}

SimulatedHelperService::Registration SimulatedHelperService::read() const {
    Registration registration;
    const auto text = readWholeFile(config_.registrationFile);
    // A file that cannot be read leaves the registration at its defaults, without a warning.
    if (!text) return registration;
    const auto parsed = BoundedJson::parse(*text);
    const auto& document = parsed.document;
    if (!parsed.parsed() || !document.is_object()) {
        log_.warning("ignoring unreadable registration file {}", config_.registrationFile);
        return registration;
    }
    registration.registered = boolFrom(document, "registered");
    registration.approved = boolFrom(document, "approved");
    registration.registerErrors = codesFrom(document, "registerErrors");
    registration.unregisterErrors = codesFrom(document, "unregisterErrors");
    registration.launchdDisableOverride = boolFrom(document, "launchdDisableOverride");
    if (auto pid = document.find("daemonPid"); pid != document.end() && pid->is_number_integer()) {
        registration.daemonPid = pid->get<pid_t>();
    }
    // The whole document is kept so that write() can carry over members this code does not know.
    registration.source = std::move(document);
    return registration;
}

void SimulatedHelperService::write(const Registration& registration) const {
    nlohmann::json document = registration.source;
    document["registered"] = registration.registered;
    document["approved"] = registration.approved;
    document["registerErrors"] = registration.registerErrors;
    document["unregisterErrors"] = registration.unregisterErrors;
    document["launchdDisableOverride"] = registration.launchdDisableOverride;
    if (registration.daemonPid) {
        document["daemonPid"] = *registration.daemonPid;
    } else {
        // The document began as the one last read, so an old pid would survive if it were not
        // erased here.
        document.erase("daemonPid");
    }
    if (auto problem = ensurePrivateDirectory(config_.registrationFile.parent_path())) {
        throw ServiceManagementError(EIO, *problem);
    }
    // Queries read without the lock, so the file must change in one step: they see either the old
    // text or the new one.
    if (auto problem = writeFileAtomically(config_.registrationFile, document.dump(2) + "\n", 0600)) {
        throw ServiceManagementError(EIO, *problem);
    }
}

// Read-modify-write of the registration, under the file's lock so that the probe and the app
// do not lose each other's changes.
template <typename Change>
static void changeRegistration(const std::filesystem::path& file, std::mutex& mutex, Change&& change) {
    // The mutex orders threads that share it, and the file lock orders processes. Both are
    // released when the change throws. A change must not call another changing method of the same
    // service: the mutex is not recursive.
    std::lock_guard lock(mutex);
    std::string problem;
    std::error_code ignored;
    // The lock file needs its directory before the first write. An error here is ignored because
    // taking the lock then fails and reports the problem.
    std::filesystem::create_directories(file.parent_path(), ignored);
    auto fileLock = FileLock::acquire(file.string() + ".lock", lockTimeout, &problem);
    if (!fileLock) throw ServiceManagementError(EIO, "cannot lock the registration: " + problem);
    change();
}

HelperServiceStatus SimulatedHelperService::statusOf(const Registration& registration) const {
    // The program is checked first, so a missing helper reads as notFound even when it is
    // registered and approved.
    if (::access(config_.helperExecutable.c_str(), X_OK) != 0) return HelperServiceStatus::notFound;
    if (!registration.registered) return HelperServiceStatus::notRegistered;
    return registration.approved ? HelperServiceStatus::enabled : HelperServiceStatus::requiresApproval;
}

HelperServiceStatus SimulatedHelperService::status() const { return statusOf(read()); }

// Only records the registration; the daemon is launched by startDaemonIfNeeded.
void SimulatedHelperService::registerService() {
    changeRegistration(config_.registrationFile, mutex_, [this] {
        Registration registration = read();
        // Injected errors come before the other checks and are used up one per call. The shortened
        // list is written before the throw, so with codes 1 and 5 the first call fails with 1, the
        // second with 5, and the third goes on normally.
        if (!registration.registerErrors.empty()) {
            const int code = registration.registerErrors.front();
            registration.registerErrors.erase(registration.registerErrors.begin());
            write(registration);
            throw ServiceManagementError(code, messageFor(code));
        }
        // Unlike the injected errors, the override is not used up: it refuses each registration
        // that gets this far until it is cleared.
        if (registration.launchdDisableOverride) {
            throw ServiceManagementError(ServiceManagementError::operationNotPermitted, "Operation not permitted");
        }
        if (statusOf(registration) == HelperServiceStatus::notFound) {
            throw ServiceManagementError(ENOENT, "no helper daemon at " + config_.helperExecutable.string());
        }
        // The approval is left as it was, so a service approved earlier becomes enabled at once.
        registration.registered = true;
        write(registration);
    });
}

void SimulatedHelperService::unregisterService() {
    // Carries the pid out of the locked section, so the daemon is signalled only after the
    // registration has been written and the lock released.
    std::optional<pid_t> started;
    changeRegistration(config_.registrationFile, mutex_, [this, &started] {
        Registration registration = read();
        // An injected failure throws before anything else changes: the service stays registered
        // and its daemon keeps running.
        if (!registration.unregisterErrors.empty()) {
            const int code = registration.unregisterErrors.front();
            registration.unregisterErrors.erase(registration.unregisterErrors.begin());
            write(registration);
            throw ServiceManagementError(code, messageFor(code));
        }
        started = registration.daemonPid;
        // Only the registration and the pid are cleared. The approval stays, so registering again
        // needs no new one.
        registration.registered = false;
        registration.daemonPid.reset();
        write(registration);
    });
    // Unloading the daemon ends it, as launchd does for an unregistered daemon.
    if (started) stopDaemon(*started);
}

std::shared_ptr<HelperServiceController> SimulatedHelperService::makeController() {
    // The service must already be owned by a shared_ptr; otherwise shared_from_this throws.
    return std::make_shared<SimulatedHelperServiceController>(shared_from_this());
}

// Can be set before or after registration. Withdrawing the approval prevents later starts but does
// not stop a running daemon.
void SimulatedHelperService::setApproved(bool approved) {
    changeRegistration(config_.registrationFile, mutex_, [this, approved] {
        Registration registration = read();
        registration.approved = approved;
        write(registration);
    });
}

// Replaces the pending codes instead of adding to them, so an empty list clears them.
void SimulatedHelperService::injectRegisterErrors(const std::vector<int>& codes) {
    changeRegistration(config_.registrationFile, mutex_, [this, &codes] {
        Registration registration = read();
        registration.registerErrors = codes;
        write(registration);
    });
}

// Works as injectRegisterErrors does, with a list of its own that unregisterService uses up.
void SimulatedHelperService::injectUnregisterErrors(const std::vector<int>& codes) {
    changeRegistration(config_.registrationFile, mutex_, [this, &codes] {
        Registration registration = read();
        registration.unregisterErrors = codes;
        write(registration);
    });
}

bool SimulatedHelperService::launchdDisableOverride() const { return read().launchdDisableOverride; }

void SimulatedHelperService::setLaunchdDisableOverride(bool present) {
    changeRegistration(config_.registrationFile, mutex_, [this, present] {
        Registration registration = read();
        registration.launchdDisableOverride = present;
        write(registration);
    });
}

// Finds out by connecting to the socket, since a socket file can outlive the process that made it.
bool SimulatedHelperService::daemonListening() const {
    const auto socketPath = config_.socketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero, which the zeroed address supplies. With the
    // 108-byte sun_path of Linux, 107 characters fit and 108 do not.
    if (socketPath.native().size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
    // Non-blocking, so a busy daemon cannot hold up the caller, who may have the registration
    // locked.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // On a Unix socket EAGAIN means the queue of waiting connections is full, which takes a
    // listener. A missing file or a refused connection counts as not listening. errno is read
    // before close can change it.
    const bool listening = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listening;
}

std::optional<std::string> SimulatedHelperService::writeDaemonConfig() const {
    // Both directories must pass the ownership and mode checks before the config that names them
    // is written.
    if (auto problem = ensureOwnDirectory(config_.daemonDirectory, config_.uid)) return problem;
    if (auto problem = ensureOwnDirectory(config_.stateDirectory, config_.uid)) return problem;
    // Without an SMC directory of its own, the daemon is given the Mac's directory for both.
    const auto& controller =
        config_.simulatedSmcDirectory.empty() ? config_.simulatedMacDirectory : config_.simulatedSmcDirectory;
    const nlohmann::json document{
        {"socketPath", config_.socketPath().string()},
        {"stateDirectory", config_.stateDirectory.string()},
        {"simulatedMacDirectory", config_.simulatedMacDirectory.string()},
        {"simulatedSmcDirectory", controller.string()},
        {"allowedClientUids", {config_.uid}},
        {"allowedClientExecutables", clientExecutableTexts(config_.clientExecutables)},
        {"clientReleaseDelaySeconds", config_.clientReleaseDelay.count()},
    };
    return writeFileAtomically(config_.configFile(), document.dump(2) + "\n", 0600);
}

std::optional<pid_t> SimulatedHelperService::launchDaemon() {
    // Rotation must come before the open, or the daemon would go on writing to the renamed file.
    rotateDaemonLog();
    // Append mode keeps earlier output, and O_NOFOLLOW makes the open fail if the log's name is a
    // link.
    const int logFd = ::open(config_.daemonLog().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    SpawnRequest request;
    request.executable = config_.helperExecutable;
    request.arguments = {"--config", config_.configFile().string()};
    request.standardOutput = logFd;
    request.standardError = logFd;
    request.newSession = true;
    std::string problem;
    const auto pid = spawnProcess(request, &problem);
    // Only this process's copy of the descriptor is closed, whether or not the start succeeded.
    if (logFd >= 0) ::close(logFd);
    if (!pid) {
        log_.error("cannot start the helper daemon: {}", problem);
        return std::nullopt;
    }
    // Reaps it when it ends, so no zombie stays behind while this process lives.
    std::thread([daemon = *pid] {
        int status = 0;
        // A signal can interrupt the wait, so it is repeated. The detached thread holds only the
        // pid and does not depend on this object's lifetime.
        while (::waitpid(daemon, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    log_.notice("started the helper daemon {} (pid {})", config_.helperExecutable, *pid);
    return pid;
}

// Each start begins a fresh log once the old one has grown past its cap; one older copy stays.
void SimulatedHelperService::rotateDaemonLog() const {
    struct stat info {};
    // A missing log needs no rotation, and anything that is not a regular file is left alone.
    if (::lstat(config_.daemonLog().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (static_cast<std::uintmax_t>(info.st_size) < config_.daemonLogMaxBytes) return;
    const auto older = config_.daemonLog().string() + ".1";
    // The rename replaces an earlier ".1" copy. If it fails, the start goes on.
    if (::rename(config_.daemonLog().c_str(), older.c_str()) != 0) {
        log_.error("cannot rotate {}: {}", config_.daemonLog(), std::strerror(errno));
    }
}

bool SimulatedHelperService::waitUntilListening(pid_t pid) const {
    const auto deadline = std::chrono::steady_clock::now() + config_.startTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (daemonListening()) return true;
        // Signal 0 only asks whether the process exists, which ends the wait early when the daemon
        // dies at startup. A zombie would still count as existing, so this relies on the reaping
        // thread in launchDaemon.
        if (::kill(pid, 0) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, in case the daemon began to listen during the final sleep.
    return daemonListening();
}

// The check, the start and the record of the pid happen under the registration's lock, which an
// unregister (of this or another process) takes too: an unregister either comes first and no
// daemon starts, or comes after and finds the pid to stop.
bool SimulatedHelperService::startDaemonIfNeeded() {
    // Shared by all service objects in this process and held through the wait below. A second
    // caller therefore waits and then finds the first one's daemon listening instead of starting
    // another.
    static std::mutex startMutex;
    std::lock_guard startLock(startMutex);
    std::optional<pid_t> pid;
    bool listening = false;
    try {
        changeRegistration(config_.registrationFile, mutex_, [this, &pid, &listening] {
            Registration registration = read();
            // Leaves both the pid and the listening flag unset, so the method returns false.
            if (statusOf(registration) != HelperServiceStatus::enabled) return;
            // A daemon that already listens is used as it is, whoever started it; its config and
            // the recorded pid stay untouched.
            if ((listening = daemonListening())) return;
            if (auto problem = writeDaemonConfig()) {
                log_.error("cannot write the helper daemon's config: {}", *problem);
                return;
            }
            pid = launchDaemon();
            if (!pid) return;
            registration.daemonPid = *pid;
            write(registration);
        });
    } catch (const ServiceManagementError& error) {
        log_.error("cannot start the helper daemon: {}", error.what());
    }
    if (listening) return true;
    // The wait runs after the registration's lock is released, so a slow start does not keep other
    // processes from changing the registration.
    return pid && waitUntilListening(*pid);
}

// A recorded pid may have passed to an unrelated process since, so the program it runs is compared
// with the helper. An unreadable link, as for a process that has ended, gives false.
bool SimulatedHelperService::isOurDaemon(pid_t pid) const {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return false;
    const std::string running = exe.string();
    // The link holds a resolved path, so the configured one is resolved as well; the weak form
    // also accepts a path whose file no longer exists.
    const std::string helper = std::filesystem::weakly_canonical(config_.helperExecutable, error).string();
    // A helper rebuilt while it runs shows as "<path> (deleted)".
    return running == helper || running == helper + " (deleted)";
}

// Describes the recorded daemon only: one that listens but was never recorded gives no value.
std::optional<pid_t> SimulatedHelperService::runningDaemonPid() const {
    const auto pid = read().daemonPid;
    if (!pid || !isOurDaemon(*pid)) return std::nullopt;
    return pid;
}

void SimulatedHelperService::stopDaemon(pid_t pid) const {
    // Checked right before the signal, so that a reused pid does not cost another program its
    // life. SIGTERM is only sent; the method does not wait for the daemon to end.
    if (!isOurDaemon(pid)) return;
    ::kill(pid, SIGTERM);
}

}  // namespace pelmox
