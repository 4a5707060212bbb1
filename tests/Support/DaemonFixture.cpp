/*
 * Sets up a helper daemon environment inside a temporary folder and takes it down after each test.
 * The base fixture writes the simulated machine's file and then creates the service whose paths
 * all lie under that folder. The derived fixture puts a helper manager on top of the same service.
 * Teardown runs the other way round: the manager is released first, then a daemon that is still
 * running is stopped.
 */
#include "Support/DaemonFixture.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox::test {

DaemonFixture::DaemonFixture() {
    std::filesystem::create_directories(dir / "sim");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the service is created. The charge of 6800 out of 8000 mAh gives the 85 %.
    std::ofstream(dir / "sim" / "machine.json")
        << nlohmann::json{{"adapter", {{"connected", true}}},
                          {"battery", {{"nominalCapacity_mAh", 8000}, {"charge_mAh", 6800}}}}
               .dump();
    service = std::make_shared<SimulatedHelperService>(serviceConfig());
}

SimulatedHelperService::Config DaemonFixture::serviceConfig() const {
    SimulatedHelperService::Config config;
    config.registrationFile = dir / "data" / "Pelmox" / SimulatedHelperService::registrationFileName;
    config.helperExecutable = PELMOX_HELPER_BINARY;
    config.daemonDirectory = dir / "run" / "pelmox-helper";
    config.stateDirectory = dir / "state" / "helper";
    config.simulatedMacDirectory = dir / "sim";
    config.clientExecutables = {SimulatedHelperService::ownExecutable()};
    config.uid = ::getuid();
    config.clientReleaseDelay = std::chrono::seconds(1);
    return config;
}

::testing::AssertionResult DaemonFixture::waitUntilGone(pid_t pid, std::chrono::milliseconds timeout) {
    // Signal 0 delivers nothing and only tests whether the process can be signalled.
    return eventually([pid] { return ::kill(pid, 0) != 0; }, timeout);
}

HelperDaemonController::Checks DaemonFixture::developmentChecks(std::string processName) {
    HelperDaemonController::Checks checks;
    checks.environment = {{"PELMOX_ALLOW_DEV_HELPER", "1"}};
    checks.processName = std::move(processName);
    checks.bundlePath = SimulatedHelperService::ownExecutable().string();
    checks.isInstalledLocation = [] { return false; };
    checks.isDeveloperIDSigned = [] { return false; };
    return checks;
}

bool DaemonFixture::chargingInhibited() const {
    const auto store = SimulatedSmcStore::load(dir / "sim");
    // False also covers the case where no store could be loaded, so it does not prove that a
    // daemon allowed charging.
    return store && store->chargingInhibited();
}

void DaemonFixture::TearDown() {
    if (const auto pid = service->runningDaemonPid()) {
        ::kill(*pid, SIGTERM);
        // The daemon gets the default ten seconds to end by itself before it is killed.
        if (!waitUntilGone(*pid)) ::kill(*pid, SIGKILL);
    }
}

HelperManagerDaemonFixture::HelperManagerDaemonFixture(std::string processName)
    : checks(developmentChecks(std::move(processName))) {
    // The platform was built with its own configuration; sharing the base's service lets the base
    // teardown find a daemon that the manager started.
    platform.service = service;
    manager = makeHelperManager(platform, {}, queue, clock, settings, notifications, checks);
}

void HelperManagerDaemonFixture::recreate() {
    // Released first because the assignment alone would build the new manager while the old one
    // still existed.
    manager.reset();
    manager = makeHelperManager(platform, {}, queue, clock, settings, notifications, checks);
}

void HelperManagerDaemonFixture::TearDown() {
    manager.reset();
    DaemonFixture::TearDown();
}

}  // namespace pelmox::test
