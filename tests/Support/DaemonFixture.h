#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Simulated/SimulatedHelperService.h"
#include "Services/HelperClient/HelperDaemonController.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// A simulated service management over a temporary user's folders and a simulated Mac at 85 %
// on its adapter, whose on-demand daemon is the real PelmoxHelper of this build. Every daemon
// it started is stopped at the end.
class DaemonFixture : public ::testing::Test {
protected:
    DaemonFixture();
    void TearDown() override;

    SimulatedHelperService::Config serviceConfig() const;
    // Polls (real time) until the process is gone.
    static ::testing::AssertionResult waitUntilGone(pid_t pid,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What lets this test program, a development build, register the helper.
    static HelperDaemonController::Checks developmentChecks(std::string processName);
    // The daemon holds the simulated battery: its SMC key store inhibits charging.
    bool chargingInhibited() const;

    TempDir dir;
    std::shared_ptr<SimulatedHelperService> service;
};

// The fixture with the application's helper manager over it, on a virtual clock and a pumped main
// queue; `processName` is the test program's.
class HelperManagerDaemonFixture : public DaemonFixture {
protected:
    explicit HelperManagerDaemonFixture(std::string processName);
    void TearDown() override;

    // A new manager, as at the next launch.
    void recreate();
    // Runs the queue as work arrives from other threads (replies, the daemon's effects), until
    // `condition` holds or `limit` of real time has passed. Virtual time stands still meanwhile.
    ::testing::AssertionResult waitUntil(const std::function<bool()>& condition,
                                         std::chrono::seconds limit = std::chrono::seconds(60)) {
        return eventually(*queue, condition, limit);
    }

    SimulatedHelperPlatform platform = SimulatedHelperPlatform::make(serviceConfig());
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    NotificationCenter notifications;
    HelperDaemonController::Checks checks;
    std::shared_ptr<HelperManager> manager;
};

}  // namespace pelmox::test
