/*
 * Runs the helper as a child process against a simulated Mac kept in files, and lets tests start
 * it, talk to it and inspect what it leaves behind. The constructor prepares the machine file, so
 * a test can change it before starting. start writes the config and spawns the process through
 * launch, then waits until the socket accepts a connection. launch also records the SMC directory,
 * which the key checks read later.
 */
#include "PelmoxHelper/DaemonProcessFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>

#include "PelmoxHelper/HelperPersistence.h"
#include "PelmoxHelper/ListenerFixture.h"
#include "PelmoxHelper/SMCKeyTable.h"

namespace pelmox::test {

DaemonProcessFixture::DaemonProcessFixture() {
    std::filesystem::create_directories(simDir());
    writeMachine(85);
}

void DaemonProcessFixture::TearDown() {
    // The child's log goes to a file, so a failing test copies it to the test output; passing
    // tests stay quiet.
    if (!HasFailure()) return;
    std::cerr << "--- the daemon's last log ---\n" << daemonLogText() << "--- end of the daemon's log ---\n";
}

std::string DaemonProcessFixture::daemonLogText() const {
    std::ifstream log(daemonLog());
    return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
}

// The charge is a share of 8000 mAh, so 85 percent gives 6800. Keys in extra replace whole
// top-level entries: passing a battery object drops both default battery values.
void DaemonProcessFixture::writeMachine(double percent, const nlohmann::json& extra) const {
    nlohmann::json machine{{"adapter", {{"connected", true}}},
                           {"battery", {{"nominalCapacity_mAh", 8000}, {"charge_mAh", 8000 * percent / 100}}}};
    machine.update(extra);
    std::ofstream(simDir() / "machine.json") << machine.dump();
}

nlohmann::json DaemonProcessFixture::config() const {
    // The test process itself is the permitted client, by its user id and its own executable.
    return {{"socketPath", socketPath()},
            {"stateDirectory", stateDir()},
            {"simulatedMacDirectory", simDir()},
            {"allowedClientUids", {::getuid()}},
            {"allowedClientExecutables", {ownExecutable()}},
            {"clientReleaseDelaySeconds", 1}};
}

void DaemonProcessFixture::launch(const nlohmann::json& configJson, const std::vector<std::string>& launcher) {
    std::ofstream(configFile()) << configJson.dump();
    // Restricts the config to its owner, before the process that reads it is started.
    ASSERT_EQ(::chmod(configFile().c_str(), 0600), 0);
    const auto smc = configJson.find("simulatedSmcDirectory");
    smcDir_ = smc == configJson.end() ? std::filesystem::path() : std::filesystem::path(smc->get<std::string>());
    std::vector<std::string> command = launcher;
    // The helper's own command follows the launcher's. With an empty launcher the helper is the
    // program; with {"a", "b"} the program is "a", and its arguments are "b", the helper binary
    // and the config option.
    command.insert(command.end(), {PELMOX_HELPER_BINARY, "--config", configFile().string()});
    const std::string program = command.front();
    command.erase(command.begin());
    daemon_ = std::make_unique<ChildProcess>(program, command, std::vector<std::string>{},
                                             ChildProcess::Redirects{{}, daemonLog()});
}

void DaemonProcessFixture::start(const nlohmann::json& configJson, const std::vector<std::string>& launcher) {
    launch(configJson, launcher);
    // Serving once a connection gets through (a socket file may be left from a run before).
    ASSERT_TRUE(eventually([this] { return accepting() || !daemon_->isRunning(); }));
    // The wait also ends when the child exits, so this tells a helper that is ready from one that
    // died during startup.
    ASSERT_TRUE(daemon_->isRunning());
}

// A successful constructor is the whole test; the probe disconnects as it goes out of scope.
// Exceptions other than HelperClientError pass through to the caller.
bool DaemonProcessFixture::accepting() const {
    try {
        HelperSocketClient probe(socketPath(), {{::geteuid()}, std::chrono::seconds(1)});
        return true;
    } catch (const HelperClientError&) {
        return false;
    }
}

std::unique_ptr<HelperSocketClient> DaemonProcessFixture::connect() const {
    return std::make_unique<HelperSocketClient>(socketPath(), HelperSocketClient::Options{{::geteuid()}, processDeadline});
}

SimulatedSmcStore DaemonProcessFixture::smc() const {
    auto store = SimulatedSmcStore::load(smcDir());
    // A store that cannot be loaded becomes an empty one, so callers must check that it holds
    // keys.
    return store.value_or(SimulatedSmcStore{});
}

void DaemonProcessFixture::expectEveryKeyNeutral() const {
    const SimulatedSmcStore store = smc();
    int present = 0;
    for (const auto& entry : smcKeyTable()) {
        const SimulatedSmcKey* key = store.key(entry.key);
        if (key == nullptr) continue;
        ++present;
        SCOPED_TRACE(std::string(entry.key));
        EXPECT_EQ(key->bytes, std::vector<std::uint8_t>(key->bytes.size(), 0));
    }
    // Without this, an empty or unreadable store would pass, since the loop would have compared
    // nothing.
    EXPECT_GT(present, 0);
}

// Reads the saved state from disk on every call, so it shows what the helper has written, not what
// it holds in memory.
HelperState DaemonProcessFixture::storedState() const { return HelperPersistence(stateDir()).read(); }

// Counts matching lines, not occurrences: a line that holds the fragment twice counts once. A log
// that cannot be opened gives 0.
std::size_t DaemonProcessFixture::loggedLines(const std::string& fragment) const {
    std::ifstream log(daemonLog());
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) count += line.find(fragment) != std::string::npos ? 1 : 0;
    return count;
}

HelperReply call(HelperSocketClient& client, std::uint64_t id, HelperMethod method, std::uint8_t percent) {
    HelperRequest request = requestOf(id, method);
    request.percent = percent;
    return client.call(request);
}

}  // namespace pelmox::test
