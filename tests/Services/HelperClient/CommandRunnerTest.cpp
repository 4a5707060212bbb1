// The real command runner with real child processes, and the external-display probe on a fake
// DRM tree.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "Platform/PowerManagement/ExternalDisplayProbe.h"
#include "Platform/System/CommandRunner.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

TEST(ProcessCommandRunnerTest, ReadsStandardOutputAndTheExitStatus) {
    ProcessCommandRunner runner;
    const auto result = runner.run("/usr/bin/printf", {"%s|%s", "a b", "$HOME"}, 10s);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "a b|$HOME") << "arguments reach the program as they are, no shell";
    // A non-zero exit is an ordinary result, not a failure to start.
    EXPECT_EQ(runner.run("/bin/false", {}, 10s).exitStatus, 1);
}

TEST(ProcessCommandRunnerTest, AProgramThatCannotStartIsReportedAsNotStarted) {
    ProcessCommandRunner runner;
    const auto missing = runner.run("/nonexistent/launchctl", {"print-disabled", "system"}, 10s);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.startFailure.empty());
    // A relative path to the program is not started either.
    EXPECT_FALSE(runner.run("relative/path", {}, 10s).started);
}

// Past the deadline a child is asked to stop first (it may clean up), and killed when it will not.
TEST(ProcessCommandRunnerTest, AChildPastItsDeadlineGetsSigtermThenSigkill) {
    pelmox::test::TempDir dir;
    const auto marker = dir / "stopped";
    ProcessCommandRunner runner;
    // With `sh -c`, the first argument after the script becomes $0, so the file's path reaches the
    // script without being quoted into it.
    const auto polite = runner.run(
        "/bin/sh", {"-c", "trap 'echo term > \"$0\"; exit 3' TERM; while :; do sleep 0.05; done", marker.string()},
        200ms);
    EXPECT_TRUE(polite.timedOut);
    // The trap ends the shell with status 3, but a run that timed out reports no exit status.
    EXPECT_FALSE(polite.exitStatus);
    EXPECT_TRUE(std::filesystem::exists(marker));

    const auto pidFile = dir / "stubborn.pid";
    // The empty trap makes the shell ignore SIGTERM, so only SIGKILL can end its loop. The process
    // id is written first, so that it is there before the deadline.
    const auto stubborn = runner.run(
        "/bin/sh", {"-c", "echo $$ > \"$0\"; trap '' TERM; while :; do sleep 0.05; done", pidFile.string()}, 200ms);
    EXPECT_TRUE(stubborn.timedOut);
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0) << "the child wrote its process id";
    // Signal 0 sends nothing and only asks whether the process exists. A child that was killed but
    // not yet reaped would still be found, so a failure here proves both.
    EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped by the time the run returns";
}

TEST(ProcessCommandRunnerTest, CapsTheOutputAndEndsAtTheDeadline) {
    // `yes` writes without end. Reaching the cap of 1024 bytes sets the truncated flag but does
    // not end the run; the deadline does.
    ProcessCommandRunner runner(1024);
    const auto result = runner.run("/usr/bin/yes", {}, 300ms);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exitStatus);
    EXPECT_TRUE(result.outputTruncated);
    EXPECT_EQ(result.standardOutput.size(), 1024u);
}

TEST(ProcessCommandRunnerTest, StandardErrorIsNotRead) {
    ProcessCommandRunner runner;
    // `ls` writes its complaint to standard error, so the captured output must stay empty although
    // the command fails.
    const auto result = runner.run("/bin/ls", {"/nonexistent-dir"}, 10s);
    EXPECT_TRUE(result.started);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "");
}

TEST(DrmExternalDisplayProbeTest, CountsConnectedConnectorsThatAreNotPanels) {
    test::TempDir root;
    // Builds one connector as the kernel lays it out: a directory with a `status` file. The value
    // ends in a newline, which the probe has to cope with.
    auto connector = [&](const std::string& name, const std::string& status) {
        std::filesystem::create_directories(root / name);
        std::ofstream(root / name / "status") << status << "\n";
    };
    // One probe is used throughout while the tree changes, so each call must read the tree again.
    DrmExternalDisplayProbe probe(root.path());
    EXPECT_FALSE(probe.hasExternalDisplay());
    connector("card0-eDP-1", "connected");
    connector("card0-HDMI-A-1", "disconnected");
    connector("card0-DP-1", "unknown");
    std::filesystem::create_directories(root / "renderD128");
    // None of these counts: eDP is a built-in panel even when connected, "disconnected" and
    // "unknown" are not "connected", and the render node has no status file.
    EXPECT_FALSE(probe.hasExternalDisplay());
    connector("card1-DP-2", "connected");
    EXPECT_TRUE(probe.hasExternalDisplay());
    // A root that does not exist means no external display, not an error.
    EXPECT_FALSE(DrmExternalDisplayProbe(root / "missing").hasExternalDisplay());
}

}  // namespace
}  // namespace pelmox
