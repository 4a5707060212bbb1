#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "Platform/AtomicFile.h"
#include "Platform/Simulated/SimulatedHelperService.h"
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
    static bool waitUntilGone(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    TempDir dir;
    std::shared_ptr<SimulatedHelperService> service;
};

}  // namespace pelmox::test
