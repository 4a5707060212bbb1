#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Helper/HelperSocketClient.h"
#include "Helper/HelperState.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox::test {

inline constexpr auto processDeadline = std::chrono::seconds(15);

// The real PelmoxHelper process with a development config, a simulated Mac at 85 % on its
// adapter and a state directory of its own, spoken to over its socket. The daemon's standard
// error goes to daemonLog().
class DaemonProcessFixture : public ::testing::Test {
protected:
    DaemonProcessFixture();
    // After a failure, the daemon's log goes to the test's output.
    void TearDown() override;

    std::filesystem::path simDir() const { return tmp_ / "sim"; }
    // Where the daemon writes the simulated controller: the simulated Mac's folder unless a
    // config names another.
    std::filesystem::path smcDir() const { return smcDir_.empty() ? simDir() : smcDir_; }
    std::filesystem::path stateDir() const { return tmp_ / "state"; }
    std::filesystem::path socketPath() const { return tmp_ / "helper.sock"; }
    std::filesystem::path configFile() const { return tmp_ / "helper.json"; }
    std::filesystem::path daemonLog() const { return tmp_ / "daemon.log"; }

    // Writes the machine file: `percent` of an 8000 mAh pack, the adapter connected, and
    // `extra` members on top.
    void writeMachine(double percent, const nlohmann::json& extra = nlohmann::json::object()) const;

    nlohmann::json config() const;

    // Starts the daemon with `configJson` and waits until it accepts connections (the check
    // connects once, as a client). `launcher` runs the daemon (prlimit, say) when given.
    void start(const nlohmann::json& configJson, const std::vector<std::string>& launcher = {});
    void start() { start(config()); }
    // Starts the daemon without connecting to it.
    void launch(const nlohmann::json& configJson, const std::vector<std::string>& launcher = {});

    bool accepting() const;
    std::unique_ptr<HelperSocketClient> connect() const;

    SimulatedSmcStore smc() const;
    bool chargingInhibited() const { return smc().chargingInhibited(); }
    // Every charge-control key the simulated controller has holds its neutral value.
    void expectEveryKeyNeutral() const;
    HelperState storedState() const;
    // Lines of the daemon's log that contain `fragment`.
    std::size_t loggedLines(const std::string& fragment) const;
    std::string daemonLogText() const;

    TempDir tmp_;
    std::unique_ptr<ChildProcess> daemon_;

private:
    std::filesystem::path smcDir_;
};

HelperReply call(HelperSocketClient& client, std::uint64_t id, HelperMethod method, std::uint8_t percent = 0);

}  // namespace pelmox::test
