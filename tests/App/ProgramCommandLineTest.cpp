// Every program by the same rules: --help prints the usage on standard output and --version the
// version, both with status 0; an unknown option prints the usage on standard error with status
// 2. And what Pelmox itself says at its start and when it cannot start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "PelmoxVersion.h"
#include "Platform/Files/AtomicFile.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Runs `program` with `args`; its standard input is a pipe that never ends, so a program that
// waited on it would miss the deadline.
Outcome run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    test::TempDir dir;
    const auto fifo = dir / "stdin";
    ::mkfifo(fifo.c_str(), 0600);
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" <>\"" + fifo.string() + "\"", program};
    shell.insert(shell.end(), args.begin(), args.end());
    test::ChildProcess child("/bin/sh", shell, environment, {dir / "out", dir / "err"});
    Outcome result;
    result.status = child.waitForExit(30s);
    result.out = readWholeFile(dir / "out").value_or("");
    result.err = readWholeFile(dir / "err").value_or("");
    return result;
}

struct Program {
    std::string name;
    std::string path;
};

// No display for the Qt programs: help and errors must not need one.
const std::vector<std::string> noDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

TEST(ProgramCommandLineTest, HelpVersionAndUnknownOptionsAreAnsweredAlike) {
    const std::vector<Program> programs = {
        {"Pelmox", PELMOX_BINARY},
        {"PelmoxHelper", PELMOX_HELPER_BINARY},
        {"pelmox-mcp", PELMOX_MCP_BINARY},
        {"pelmox-log", PELMOX_LOG_BINARY},
        {"pelmox-probe", PELMOX_PROBE_BINARY},
        {"pelmox-gallery", PELMOX_GALLERY_BINARY},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        const Outcome help = run(program.path, {"--help"}, noDisplay);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.starts_with("usage: " + program.name)) << help.out;
        EXPECT_EQ(help.err, "");

        const Outcome version = run(program.path, {"--version"}, noDisplay);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, program.name + " " + PELMOX_PROJECT_VERSION + "\n");

        const Outcome unknown = run(program.path, {"--no-such-option"}, noDisplay);
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        EXPECT_THAT(unknown.err, testing::HasSubstr("no-such-option"));
        EXPECT_THAT(unknown.err, testing::HasSubstr("usage: " + program.name));
    }
}

TEST(ProgramCommandLineTest, PelmoxNamesAnUnknownCommand) {
    const Outcome bogus = run(PELMOX_BINARY, {"bogus"}, noDisplay);
    EXPECT_EQ(bogus.status, 2);
    EXPECT_TRUE(bogus.err.starts_with("Pelmox: unknown command \"bogus\"\nusage: Pelmox")) << bogus.err;
}

TEST(ProgramCommandLineTest, ProbeRefusesASimulatedMacFolderThatDoesNotExist) {
    test::TempDir dir;
    const auto missing = dir / "no-such-mac";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"snapshot", "--sim-dir", missing.string()},
          std::vector<std::string>{"helper", "status", "--sim-dir", missing.string()}}) {
        SCOPED_TRACE(args.front());
        const Outcome probe = run(PELMOX_PROBE_BINARY, args, {"HOME=" + dir.path().string()});
        EXPECT_EQ(probe.status, 2);
        EXPECT_THAT(probe.err, testing::HasSubstr("--sim-dir " + missing.string() + ": no such folder"));
        EXPECT_FALSE(std::filesystem::exists(missing)) << "no simulated Mac is made";
    }
}

// A display nobody answers: one line that says what to do, and status 1 instead of Qt's abort.
TEST(ProgramCommandLineTest, PelmoxWithADisplayItCannotOpenSaysSoInOneLine) {
    test::TempDir home;
    const Outcome pelmox = run(PELMOX_BINARY, {},
                           {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
                            "XDG_RUNTIME_DIR=" + (home / "run").string(), "DISPLAY=:4711", "WAYLAND_DISPLAY=",
                            "QT_QPA_PLATFORM="});
    EXPECT_EQ(pelmox.status, 1);
    EXPECT_TRUE(pelmox.err.starts_with("Pelmox: cannot open the display (DISPLAY=\":4711\"")) << pelmox.err;
    EXPECT_EQ(std::count(pelmox.err.begin(), pelmox.err.end(), '\n'), 1) << pelmox.err;
}

// The one line at the start that tells a person where to look.
TEST(ProgramCommandLineTest, PelmoxSaysWhereItsLogsAndSettingsAreAtItsStart) {
    test::TempDir home;
    const auto out = home / "out";
    test::ChildProcess pelmox(PELMOX_BINARY, {},
                              {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
                               "XDG_RUNTIME_DIR=" + (home / "run").string(), "DISPLAY=", "WAYLAND_DISPLAY=",
                               "QT_QPA_PLATFORM="},
                              {out, {}});
    const std::string expected = std::string("Pelmox ") + PELMOX_PROJECT_VERSION + ": logs in " +
                                 (home / ".local/state/Pelmox/logs").string() + ", settings in " +
                                 (home / ".config/Pelmox/defaults.json").string() + "\n";
    // What came instead, if anything, the comparison below shows.
    (void)test::eventually([&] { return readWholeFile(out).value_or("") == expected; }, 20s);
    EXPECT_EQ(readWholeFile(out).value_or(""), expected);
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(20s), 0);
}

}  // namespace
}  // namespace pelmox
