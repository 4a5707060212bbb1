#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "Platform/AtomicFile.h"
#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) for the program to write its start-up line.
bool waitForLog(const std::filesystem::path& logFile, const std::string& fragment) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto text = readWholeFile(logFile);
        if (text && text->find(fragment) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(PelmoxProgramTest, RunsUntilTerminatedAndExitsCleanly) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        test::TempDir home;
        test::ChildProcess pelmox(PELMOX_BINARY, {},
                                  {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=",
                                   "XDG_DATA_HOME=", "XDG_STATE_HOME=",
                                   "XDG_RUNTIME_DIR=" + (home / "run").string()});
        const auto logFile = home / ".local/state/Pelmox/logs/pelmox.log";
        ASSERT_TRUE(waitForLog(logFile, "Pelmox started"));
        EXPECT_TRUE(pelmox.isRunning());
        pelmox.signal(signalNumber);
        EXPECT_EQ(pelmox.waitForExit(20s), 0);
        EXPECT_TRUE(waitForLog(logFile, "Pelmox stopping"));
        EXPECT_TRUE(std::filesystem::exists(home / ".config/Pelmox/defaults.json"));
    }
}

}  // namespace
}  // namespace pelmox
