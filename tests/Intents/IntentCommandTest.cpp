/*
 * Runs the real program's intent command as a child process and checks its exit status, output and
 * error text. The fixture first sets up a simulated Mac in a temporary folder, then run() points
 * the child at that folder through its environment, so the folder is what carries the state from
 * test to program.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// `Pelmox intent <command>` as a process on a simulated Mac of the test's own.
class IntentCommandTest : public ::testing::Test {
protected:
    IntentCommandTest() {
        // On battery at 57.5 %: the charge drains far too slowly to leave 57 % during the test.
        const auto mac = SimulatedMac::open(simDir, Clock::system());
        mac->update([](SimulatedMachine& machine) {
            machine.adapter.connected = false;
            machine.battery.charge_mAh = 0.575 * static_cast<double>(machine.battery.nominalCapacity_mAh);
        });
    }

    struct Result {
        // Stays optional so that a child without an exit status compares unequal to any expected
        // number and fails the check.
        std::optional<int> status;
        std::string output;
        std::string errors;
    };

    Result run(const std::vector<std::string>& arguments) {
        // Every call uses the same two paths, so the texts are copied into the result before
        // another run can replace them.
        const auto output = home / "output.txt";
        const auto errors = home / "errors.txt";
        test::ChildProcess pelmox(PELMOX_BINARY, arguments,
                                  {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                                   "XDG_STATE_HOME=", "PELMOX_SIM_DIR=" + simDir.string()},
                                  {.standardOutput = output, .standardError = errors});
        Result result;
        result.status = pelmox.waitForExit(30s);
        // A file that cannot be read shows up as "(none)" and is not mistaken for a program that
        // printed nothing.
        result.output = readWholeFile(output).value_or("(none)");
        result.errors = readWholeFile(errors).value_or("(none)");
        return result;
    }

    test::TempDir home;
    // Must stay declared after home, whose path it is built from.
    std::filesystem::path simDir = home / "sim";
};

TEST_F(IntentCommandTest, PrintsTheAnswerOfTheSimulatedMac) {
    const auto level = run({"intent", "get-battery-level"});
    EXPECT_EQ(level.status, 0);
    // 57.5 % is cut to 57, not rounded to 58.
    EXPECT_EQ(level.output, "57\n");

    // An unknown command is a usage error: status 2, with the message on standard error. Help that
    // was asked for goes to standard output with status 0.
    const auto unknown = run({"intent", "get-weather"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "");
    EXPECT_TRUE(unknown.errors.starts_with("Pelmox: unknown intent command \"get-weather\"\nusage: Pelmox intent"))
        << unknown.errors;

    const auto help = run({"intent", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: Pelmox intent <command>")) << help.output;
    EXPECT_FALSE(std::filesystem::exists(home / ".local/share/Pelmox")) << "no application data touched";
}

}  // namespace
}  // namespace pelmox
