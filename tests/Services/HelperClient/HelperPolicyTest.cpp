// The pure rules of the helper manager: registration refusal, version floor, the launchd
// override probe, the requirement text, the team identifier cache and the enable errors.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "Platform/System/CommandRunner.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/Paths.h"
#include "Services/HelperClient/HelperIdentity.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/HelperClient/HelperManagerTypes.h"
#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/HelperClient/HelperVersionPolicy.h"
#include "Services/HelperClient/LaunchdOverride.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using Kind = RegistrationRefused::Kind;

// Rows that break several rules at once pin the order: a test host refuses even with the override
// set, the override then lifts both remaining rules, and the location is judged before the
// signature. With neither a proper location nor a release signature, the refusal is therefore
// nonInstalledLocation.
TEST(HelperRegistrationPolicyTest, RefusalRulesApplyInOrder) {
    struct Case {
        const char* name;
        EnvironmentMap env;
        bool installed;
        bool signedRelease;
        // No value means that the registration is allowed.
        std::optional<Kind> refusal;
    };
    const Case cases[] = {
        {"release install", {}, true, true, std::nullopt},
        {"outside an installed location", {}, false, true, Kind::nonInstalledLocation},
        {"not a release build", {}, true, false, Kind::notDeveloperIDSigned},
        {"neither: location first", {}, false, false, Kind::nonInstalledLocation},
        {"override lifts location and signature", {{"PELMOX_ALLOW_DEV_HELPER", "1"}}, false, false, std::nullopt},
        {"override must be exactly 1", {{"PELMOX_ALLOW_DEV_HELPER", "yes"}}, false, true, Kind::nonInstalledLocation},
        {"override with blanks", {{"PELMOX_ALLOW_DEV_HELPER", " 1 "}}, true, false, Kind::notDeveloperIDSigned},
        {"empty override", {{"PELMOX_ALLOW_DEV_HELPER", ""}}, false, true, Kind::nonInstalledLocation},
        {"test host beats the override",
         {{"PELMOX_ALLOW_DEV_HELPER", "1"}, {"XCTestConfigurationFilePath", "/x"}}, true, true,
         Kind::runningUnderXCTest},
        {"test bundle key", {{"XCTestBundlePath", ""}}, true, true, Kind::runningUnderXCTest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal =
            HelperRegistrationPolicy::registrationRefusal(c.env, c.installed, c.signedRelease, "/opt/Pelmox");
        // Both sides must agree on whether there is a refusal before the kinds are compared, since
        // the expected kind is dereferenced below. A mismatch ends the test at that row, and the
        // later rows do not run.
        ASSERT_EQ(refusal.has_value(), c.refusal.has_value());
        if (refusal) {
            EXPECT_EQ(refusal->kind(), *c.refusal);
        }
    }
}

// One refusal carries two texts: what() names the path and the override variable, while
// errorDescription() gives the sentence with the way out and leaves the path away.
TEST(HelperRegistrationPolicyTest, RefusalsCarryTheirTexts) {
    const auto location = RegistrationRefused::nonInstalledLocation("/home/dev/build/Pelmox");
    EXPECT_EQ(std::string(location.what()),
              "helper registration refused: app bundle at /home/dev/build/Pelmox is not an installed location — "
              "registering would poison BTM with a dev-path parent record (set PELMOX_ALLOW_DEV_HELPER=1 to override)");
    EXPECT_EQ(location.errorDescription(),
              "Install Pelmox (make install) and start the installed copy, then try again — the privileged helper "
              "can only be installed for an installed copy.");
    EXPECT_EQ(RegistrationRefused::runningUnderXCTest().errorDescription(),
              "Battery Control can't be set up while Pelmox is running under tests.");
}

// Any one sign is enough: either environment key or the process name xctest. The development
// override is no such sign.
TEST(HelperRegistrationPolicyTest, TestHostDetectionKeepsTheEnvironmentChecks) {
    EXPECT_TRUE(HelperRegistrationPolicy::isRunningUnderXCTest({{"XCTestConfigurationFilePath", "a"}}, "Pelmox"));
    EXPECT_TRUE(HelperRegistrationPolicy::isRunningUnderXCTest({{"XCTestBundlePath", "a"}}, "Pelmox"));
    EXPECT_TRUE(HelperRegistrationPolicy::isRunningUnderXCTest({}, "xctest"));
    EXPECT_FALSE(HelperRegistrationPolicy::isRunningUnderXCTest({{"PELMOX_ALLOW_DEV_HELPER", "1"}}, "Pelmox"));
}

// Folders are compared by whole path parts, so /usrx does not pass for /usr. Dots are resolved
// first: /home/u/.local/../src/Pelmox becomes /home/u/src/Pelmox, which lies outside. A trailing
// slash on the home folder changes nothing.
TEST(HelperRegistrationPolicyTest, InstalledLocations) {
    EXPECT_TRUE(HelperRegistrationPolicy::isInstalledProgramLocation("/usr/bin/Pelmox", "/home/u"));
    EXPECT_TRUE(HelperRegistrationPolicy::isInstalledProgramLocation("/opt/pelmox/Pelmox", "/home/u"));
    EXPECT_TRUE(HelperRegistrationPolicy::isInstalledProgramLocation("/home/u/.local/bin/Pelmox", "/home/u/"));
    EXPECT_FALSE(HelperRegistrationPolicy::isInstalledProgramLocation("/home/u/src/build/Pelmox", "/home/u"));
    EXPECT_FALSE(HelperRegistrationPolicy::isInstalledProgramLocation("/usrx/Pelmox", "/home/u"));
    EXPECT_FALSE(HelperRegistrationPolicy::isInstalledProgramLocation("/home/u/.local/../src/Pelmox", "/home/u"));
}

// Launch at login and the helper's registration judge one copy by one rule: a home reached
// through a symbolic link holds an installed copy for both.
TEST(HelperRegistrationPolicyTest, InstalledLocationIsLaunchAtLoginsRule) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "real/.local/bin");
    std::filesystem::create_directory_symlink(dir / "real", dir / "home");
    const auto program = dir / "real/.local/bin/Pelmox";
    // The three paths are the real one, the same copy through the link, and one in a source folder
    // that is not an install location. The loop only demands that both rules agree, which they
    // would also do if both refused everything.
    for (const auto& executable : {program, dir / "home/.local/bin/Pelmox", dir / "real/src/Pelmox"}) {
        SCOPED_TRACE(executable.string());
        EXPECT_EQ(HelperRegistrationPolicy::isInstalledProgramLocation(executable, dir / "home"),
                  LaunchAtLoginManager::isInstalledAppLocation(executable,
                                                                LaunchAtLoginManager::defaultInstallRoots(dir / "home")));
    }
    // Pins the answer itself: the program is given by its real path and the home by its link, so
    // the two match only once the link is resolved.
    EXPECT_TRUE(HelperRegistrationPolicy::isInstalledProgramLocation(program, dir / "home"));
}

// Parts compare as numbers from the left, so 2.0.10 meets a floor of 2.0.7 because 10 is above 7,
// although as text it would sort before it. Parts that a version lacks count as zero: 2 meets
// 2.0.0, but 2.0 stays below 2.0.7. An absent or empty version fails the floor, and so does
// 2.0.7b, whose last part is not a plain number.
TEST(HelperVersionPolicyTest, ComparesPartsAsNumbers) {
    struct Case {
        std::optional<std::string> version;
        const char* floor;
        bool atLeast;
    };
    const Case cases[] = {
        {std::nullopt, "2.0.7", false}, {"2.0.7", "2.0.7", true}, {"2.0.10", "2.0.7", true},
        {"2.1", "2.0.7", true},         {"2", "2.0.0", true},     {"", "2.0.7", false},
        {"2..7", "2.0.7", true},        {"2.0.6", "2.0.7", false}, {"2.0", "2.0.7", false},
        {"2.0.7.0", "2.0.7", true},     {"2.0.7b", "2.0.7", false}, {"10.0", "9.9.9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("none") + " vs " + c.floor);
        EXPECT_EQ(versionAtLeast(c.version, c.floor), c.atLeast);
    }
}

// Only the first line with the quoted label counts, and both disabled and true on it mean an
// override. Every doubtful result reads as no override: a command that failed or never started, a
// missing label, or output that is not UTF-8 even though its line says disabled.
TEST(LaunchdOverrideTest, ProbeOutputDecidesOnTheHelpersLine) {
    const std::string header = "disabled services = {\n";
    struct Case {
        const char* name;
        CommandResult result;
        bool overridden;
    };
    const Case cases[] = {
        {"disabled", SimulatedCommandRunner::exited(0, header + "\t\"com.pelmox.app.helper\" => disabled\n}\n"), true},
        {"true", SimulatedCommandRunner::exited(0, header + "\t\"com.pelmox.app.helper\" => true\n}\n"), true},
        {"enabled", SimulatedCommandRunner::exited(0, header + "\t\"com.pelmox.app.helper\" => enabled\n}\n"), false},
        {"no line", SimulatedCommandRunner::exited(0, header + "\t\"com.apple.ftpd\" => disabled\n}\n"), false},
        {"first line decides",
         SimulatedCommandRunner::exited(0, "\"com.pelmox.app.helper\" => enabled\n\"com.pelmox.app.helper\" => disabled\n"),
         false},
        {"unquoted label", SimulatedCommandRunner::exited(0, "com.pelmox.app.helper => disabled\n"), false},
        {"non-zero exit", SimulatedCommandRunner::exited(1, "\"com.pelmox.app.helper\" => disabled\n"), false},
        {"not started", CommandResult{}, false},
        {"not UTF-8", SimulatedCommandRunner::exited(0, "\"com.pelmox.app.helper\" => disabled \xff\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LaunchdOverride::overrideInProbeResult(c.result), c.overridden);
    }
}

// The runner starts without any results, which stands for commands that cannot be started. Results
// are then set step by step, so the order of the calls matters.
TEST(LaunchdOverrideTest, ProbeAndRepairRunTheirFixedCommands) {
    SimulatedCommandRunner runner;
    EXPECT_FALSE(LaunchdOverride::liveProbe(runner)) << "a command that cannot start reads as no override";
    EXPECT_FALSE(LaunchdOverride::clearWithAdminPrivileges(runner));
    runner.setResult(LaunchdOverride::probeCommand(),
                     SimulatedCommandRunner::exited(0, "\"com.pelmox.app.helper\" => disabled\n"));
    // The repair succeeds only on exit code 0, so the same call is made once with 126 and once
    // with 0.
    runner.setResult(LaunchdOverride::repairCommand(), SimulatedCommandRunner::exited(126));
    EXPECT_TRUE(LaunchdOverride::liveProbe(runner));
    EXPECT_FALSE(LaunchdOverride::clearWithAdminPrivileges(runner)) << "a declined prompt exits non-zero";
    runner.setResult(LaunchdOverride::repairCommand(), SimulatedCommandRunner::exited(0));
    EXPECT_TRUE(LaunchdOverride::clearWithAdminPrivileges(runner));
    // Both liveProbe() calls count, including the first one, whose command could not start. The
    // repairs add none, so clearing the override does not probe again by itself.
    EXPECT_EQ(runner.callCount(LaunchdOverride::probeCommand()), 2u);
    // The command is a list of separate arguments, and the label carries the system/ prefix that
    // launchctl needs to address the system domain.
    EXPECT_EQ(LaunchdOverride::repairCommand(),
              (std::vector<std::string>{"/usr/bin/pkexec", "/bin/launchctl", "enable", "system/com.pelmox.app.helper"}));
}

// The whole text is compared, so collapsing the two blanks on either side of the command would
// fail here.
TEST(LaunchdOverrideTest, ErrorMessageKeepsItsDoubleBlanks) {
    EXPECT_EQ(LaunchdOverride::errorMessage(),
              "A previous uninstall left the helper switched off at the system level. Try again and enter your admin "
              "password when macOS asks — or run  sudo launchctl enable system/com.pelmox.app.helper  in Terminal.");
}

// Values are placed between double quotes in the requirement. A quote inside a value would close
// it early, and the rest would be read as a further clause, here one that accepts anything
// anchored at Apple. Both the identifier and the team are therefore refused with invalid_argument
// instead of being escaped.
TEST(HelperIdentityTest, RequirementQuotesValuesAndRefusesAQuote) {
    EXPECT_EQ(HelperIdentity::strictRequirement("com.pelmox.app.helper", "K4ZQ8TLM2V"),
              "anchor apple generic and identifier \"com.pelmox.app.helper\" and certificate leaf[subject.OU] = "
              "\"K4ZQ8TLM2V\" and certificate leaf[field.1.2.840.113635.100.6.1.13] exists");
    EXPECT_THROW(HelperIdentity::strictRequirement("com.pelmox\" or anchor apple", "K4ZQ8TLM2V"), std::invalid_argument);
    EXPECT_THROW(HelperIdentity::strictRequirement("com.pelmox.app.helper", "K4\""), std::invalid_argument);
}

// An empty identifier is a valid answer and must be remembered like any other. A cache that took
// an empty string for not yet resolved would call the resolver twice here.
TEST(HelperIdentityTest, TeamIdentifierIsResolvedOnceEvenWhenEmpty) {
    std::atomic<int> resolved{0};
    TeamIdentifierCache cache([&] {
        ++resolved;
        return std::string();
    });
    EXPECT_EQ(cache.value(), "");
    EXPECT_EQ(cache.value(), "");
    EXPECT_EQ(resolved.load(), 1);
    EXPECT_EQ(HelperIdentity::bundleTeamIdentifier(), "K4ZQ8TLM2V");
}

TEST(HelperIdentityTest, CodeHashIsLowercaseHexSha256OfTheFile) {
    test::TempDir dir;
    // The stream is a temporary that closes at the end of the statement, so the three bytes are in
    // the file before it is hashed.
    std::ofstream(dir / "abc") << "abc";
    // This is the well-known SHA-256 test value for the text abc; a line break written after it
    // would give another hash.
    EXPECT_EQ(HelperIdentity::sha256Hex(dir / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A file that cannot be read gives no hash rather than the hash of empty input.
    EXPECT_EQ(HelperIdentity::sha256Hex(dir / "missing"), std::nullopt);
    const auto own = HelperIdentity::currentBundleCDHash();
    ASSERT_TRUE(own);
    // SHA-256 has 32 bytes, each written as two hex digits. The search below then finds no
    // character outside the lowercase digits.
    EXPECT_EQ(own->size(), 64u);
    EXPECT_EQ(own->find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The payload counts as well as the case: the same tool with and without a path differs, and so do
// sliders at 80 and 79. Cases without a payload are equal by case alone.
TEST(EnableErrorTest, EqualByCaseAndPayload) {
    EXPECT_EQ(EnableError::conflictTool("AlDente", "/Applications/AlDente.app"),
              EnableError::conflictTool("AlDente", "/Applications/AlDente.app"));
    EXPECT_NE(EnableError::conflictTool("AlDente", std::nullopt), EnableError::conflictTool("AlDente", "/x"));
    EXPECT_NE(EnableError::conflictTool("AlDente", std::nullopt), EnableError::conflictTool("BatFi", std::nullopt));
    EXPECT_EQ(EnableError::nativeSliderActive(80), EnableError::nativeSliderActive(80));
    EXPECT_NE(EnableError::nativeSliderActive(80), EnableError::nativeSliderActive(79));
    EXPECT_NE(EnableError::notRegistered(), EnableError::unknownStatus());
    EXPECT_EQ(EnableError::bundleNotInstalled(), EnableError::bundleNotInstalled());
}

// Comparing the sentence lets a test wait for one particular error instead of any error.
TEST(HelperStatusTest, ErrorsWithTheSameSentenceAreEqual) {
    EXPECT_EQ(HelperStatus::error("a"), HelperStatus::error("a"));
    EXPECT_NE(HelperStatus::error("a"), HelperStatus::error("b"));
    EXPECT_NE(HelperStatus::disabled(), HelperStatus::requiresApproval());
}

// The arguments are weighed from left to right. A false first one settles whatever the others say;
// after that a false second one asks for a restart, even when the third is true. Only then does
// the third choose between a reset and giving up, so the steps cannot repeat without end once both
// are true.
TEST(StaleHelperPolicyTest, StepsThroughRestartResetAndGivingUp) {
    EXPECT_EQ(StaleHelperPolicy::next(false, true, true), StaleHelperAction::settle);
    EXPECT_EQ(StaleHelperPolicy::next(true, false, true), StaleHelperAction::restart);
    EXPECT_EQ(StaleHelperPolicy::next(true, true, false), StaleHelperAction::reset);
    EXPECT_EQ(StaleHelperPolicy::next(true, true, true), StaleHelperAction::giveUp);
}

// Which daemon the application reaches: the system's when its config and its socket are both
// there (and the development daemon is not asked for), else its own development daemon.
TEST(HelperLayoutTest, TheSystemDaemonIsUsedWhenInstalled) {
    // The steps build on one another in the same folder: nothing, the config alone, config and
    // socket, and finally the development setting over both. Reordering them would lose the case
    // that each step is there for.
    test::TempDir dir;
    Paths paths = Paths::underRoot(dir.path());
    EXPECT_FALSE(SimulatedHelperPlatform::forPaths(paths).systemSocket) << "nothing installed";
    std::filesystem::create_directories(paths.helperConfigFile.parent_path());
    // No value means that the write succeeded; otherwise the result holds the error.
    ASSERT_EQ(writeFileAtomically(paths.helperConfigFile, "{}", 0600), std::nullopt);
    EXPECT_FALSE(SimulatedHelperPlatform::forPaths(paths).systemSocket) << "config without a socket";
    std::filesystem::create_directories(paths.helperSocket.parent_path());
    // Binding alone creates the socket file. Nothing listens on it, so forPaths() decides by what
    // lies in the file system and not by a connection that succeeds.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied into a zeroed address, so the path stays
    // terminated. A longer path would be cut and bound under another name, so the temporary
    // folder's path has to be short.
    std::strncpy(address.sun_path, paths.helperSocket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(SimulatedHelperPlatform::forPaths(paths).systemSocket, paths.helperSocket);
    // The config and the socket are still there, so only this flag can turn the answer around.
    paths.developmentHelperRequested = true;
    EXPECT_FALSE(SimulatedHelperPlatform::forPaths(paths).systemSocket) << "the development setting";
    ::close(fd);
}

}  // namespace
}  // namespace pelmox
