/*
 * Checks how HelperDaemonConfig turns JSON into settings and which config files it accepts. The
 * first tests hand JSON objects straight to fromJson, which returns a filled config or throws
 * std::invalid_argument with an exact message. The fixture tests write real files into a temporary
 * directory and call load with the uid the daemon is supposed to run as; load reports a refusal
 * through an empty config and a problem text instead of an exception. Tests that break one thing
 * start from the same valid object, so the refusal points at that change.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "PelmoxHelper/HelperDaemonConfig.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using test::TempDir;

// Scalar values here differ from the parser's defaults, so a member that was ignored would show up
// as its default. The second executable contains ".." on purpose, to exercise path normalisation.
nlohmann::json validJson() {
    return {{"socketPath", "/tmp/dev/helper.sock"},
            {"stateDirectory", "/tmp/dev/state"},
            {"simulatedMacDirectory", "/tmp/dev/sim"},
            {"simulatedSmcDirectory", "/tmp/dev/smc/"},
            {"allowedClientUids", {1000, 0}},
            {"allowedClientExecutables", {"/usr/bin/Pelmox", "/opt/pelmox/../pelmox/bin/Pelmox"}},
            {"clientReleaseDelaySeconds", 2}};
}

TEST(HelperDaemonConfigTest, ReadsEveryMember) {
    const auto config = HelperDaemonConfig::fromJson(validJson());
    EXPECT_EQ(config.socketPath, "/tmp/dev/helper.sock");
    EXPECT_EQ(config.stateDirectory, "/tmp/dev/state");
    EXPECT_EQ(config.simulatedMacDirectory, "/tmp/dev/sim");
    // The trailing slash has to survive: "/tmp/dev/smc/" and "/tmp/dev/smc" do not compare equal.
    EXPECT_EQ(config.simulatedSmcDirectory, "/tmp/dev/smc/");
    EXPECT_EQ(config.allowedClientUids, (std::vector<uid_t>{1000, 0}));
    // Executable paths are stored normalised: "/opt/pelmox/../pelmox/bin/Pelmox" becomes
    // "/opt/pelmox/bin/Pelmox".
    EXPECT_EQ(config.allowedClientExecutables,
              (std::vector<std::filesystem::path>{"/usr/bin/Pelmox", "/opt/pelmox/bin/Pelmox"}));
    EXPECT_EQ(config.clientReleaseDelay, std::chrono::seconds(2));
}

// An empty list counts as present, so it parses; leaving the member out is an error, as the first
// two rows of the next test show.
TEST(HelperDaemonConfigTest, OnlyTheAllowListsAreRequired) {
    const auto config = HelperDaemonConfig::fromJson(
        {{"allowedClientUids", nlohmann::json::array()}, {"allowedClientExecutables", nlohmann::json::array()}});
    EXPECT_EQ(config.socketPath, "/run/pelmox/com.pelmox.app.helper.sock");
    EXPECT_EQ(config.stateDirectory, "/var/lib/pelmox-helper");
    EXPECT_EQ(config.simulatedMacDirectory, "/var/lib/pelmox-helper/simulated-mac");
    // Without a member of its own, the controller directory falls back to the simulated Mac's
    // directory.
    EXPECT_EQ(config.simulatedSmcDirectory, config.simulatedMacDirectory);
    EXPECT_TRUE(config.allowedClientUids.empty());
    EXPECT_TRUE(config.allowedClientExecutables.empty());
    EXPECT_EQ(config.clientReleaseDelay, std::chrono::seconds(30));
}

TEST(HelperDaemonConfigTest, RefusesMembersThatAreWrong) {
    struct Case {
        const char* member;
        nlohmann::json value;  // null: remove the member
        const char* problem;
    };
    // nlohmann::json makes a braced list an object only when each element is a pair starting with
    // a string, so {"Pelmox"} and {1000, "1001"} stay arrays. 4294967295 is uid_t's -1, which
    // system calls such as chown take as "no change", not as a user. The long socket path has 121
    // characters, more than the 108 bytes of sun_path on Linux.
    const std::vector<Case> cases = {
        {"allowedClientUids", nullptr, "allowedClientUids is missing"},
        {"allowedClientExecutables", nullptr, "allowedClientExecutables is missing"},
        {"allowedClientUids", 1000, "allowedClientUids is not an array"},
        {"allowedClientUids", {1000, "1001"}, "allowedClientUids[1] is not an integer"},
        {"allowedClientUids", {-1}, "allowedClientUids[0] is not a user id"},
        {"allowedClientUids", {4294967295u}, "allowedClientUids[0] is not a user id"},
        {"allowedClientExecutables", {"Pelmox"}, "allowedClientExecutables[0] is not an absolute path"},
        {"allowedClientExecutables", {1}, "allowedClientExecutables[0] is not a string"},
        {"socketPath", "run/helper.sock", "socketPath is not an absolute path"},
        {"socketPath", "/" + std::string(120, 's'), "socketPath is too long for a socket address"},
        {"stateDirectory", 7, "stateDirectory is not a string"},
        {"simulatedMacDirectory", "sim", "simulatedMacDirectory is not an absolute path"},
        {"simulatedSmcDirectory", "smc", "simulatedSmcDirectory is not an absolute path"},
        {"clientReleaseDelaySeconds", -1, "clientReleaseDelaySeconds is outside 0...3600"},
        {"clientReleaseDelaySeconds", 3601, "clientReleaseDelaySeconds is outside 0...3600"},
        {"clientReleaseDelaySeconds", 1.5, "clientReleaseDelaySeconds is not an integer"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.member) + " -> " + row.problem);
        nlohmann::json json = validJson();
        if (row.value.is_null()) {
            json.erase(row.member);
        } else {
            json[row.member] = row.value;
        }
        try {
            HelperDaemonConfig::fromJson(json);
            // Reached only when fromJson did not throw. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // The whole message is compared, including the index of the bad element. An exception
            // of another type, such as one of the JSON library's own, is not caught here and fails
            // the test.
            EXPECT_EQ(std::string(error.what()), row.problem);
        }
    }
    EXPECT_THROW(HelperDaemonConfig::fromJson(nlohmann::json::array()), std::invalid_argument);
}

class HelperDaemonConfigFileTest : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // load reads it. The mode is set with chmod because the umask could strip bits from a mode
    // given at creation.
    std::filesystem::path write(const std::string& text, mode_t mode) const {
        const auto file = tmp_ / "helper.json";
        std::ofstream(file) << text;
        EXPECT_EQ(::chmod(file.c_str(), mode), 0);
        return file;
    }

    TempDir tmp_;
};

TEST_F(HelperDaemonConfigFileTest, FileModesDecideWhetherItIsTrusted) {
    struct Case {
        mode_t mode;
        bool accepted;
    };
    // Read bits for group and others do no harm; one write bit for either is enough to refuse, as
    // 0620 and 0602 show separately.
    const std::vector<Case> cases = {{0600, true}, {0400, true}, {0644, true}, {0640, true},
                                     {0620, false}, {0602, false}, {0666, false}, {0660, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mode);
        const auto file = write(validJson().dump(), row.mode);
        // Passing the test's own uid keeps ownership out of it: the mode alone decides.
        const auto loaded = HelperDaemonConfig::load(file, ::geteuid());
        EXPECT_EQ(loaded.config.has_value(), row.accepted) << loaded.problem;
        if (!row.accepted) {
            EXPECT_NE(loaded.problem.find("is writable by others than its owner"), std::string::npos);
        }
    }
}

TEST_F(HelperDaemonConfigFileTest, AFileOfAnotherUserIsRefused) {
    const auto file = write(validJson().dump(), 0600);
    // An ordinary user cannot give a file away, so the file stays its own and the daemon is
    // claimed to be the next uid.
    uid_t daemonUid = ::geteuid() + 1;
    if (::geteuid() == 0) {
        // As root the file's owner can be changed; root itself is always trusted.
        ASSERT_EQ(::chown(file.c_str(), 4321, static_cast<gid_t>(-1)), 0);
        daemonUid = 0;
    }
    const auto loaded = HelperDaemonConfig::load(file, daemonUid);
    EXPECT_FALSE(loaded.config);
    EXPECT_NE(loaded.problem.find("is owned by uid"), std::string::npos) << loaded.problem;
}

TEST_F(HelperDaemonConfigFileTest, UnusableFilesSayWhy) {
    const auto missing = HelperDaemonConfig::load(tmp_ / "absent.json", ::geteuid());
    EXPECT_FALSE(missing.config);
    EXPECT_NE(missing.problem.find("cannot be opened"), std::string::npos) << missing.problem;

    // A directory does exist, so it has to be refused for its type and not as a missing file.
    const auto directory = HelperDaemonConfig::load(tmp_.path(), ::geteuid());
    EXPECT_NE(directory.problem.find("is not a regular file"), std::string::npos) << directory.problem;

    const auto notJson = HelperDaemonConfig::load(write("{\"allowedClientUids\": [", 0600), ::geteuid());
    EXPECT_NE(notJson.problem.find("is not valid JSON"), std::string::npos) << notJson.problem;

    // JSON ignores leading blanks, so this text would parse as an empty object; only the size
    // check can produce this message.
    const auto tooLarge = HelperDaemonConfig::load(write(std::string(70 * 1024, ' ') + "{}", 0600), ::geteuid());
    EXPECT_NE(tooLarge.problem.find("is too large"), std::string::npos) << tooLarge.problem;

    // A message from fromJson's checks reaches the caller of load as problem text, not as an
    // exception.
    const auto wrongMember = HelperDaemonConfig::load(write(R"({"allowedClientUids": []})", 0600), ::geteuid());
    EXPECT_NE(wrongMember.problem.find("allowedClientExecutables is missing"), std::string::npos)
        << wrongMember.problem;
}

}  // namespace
}  // namespace pelmox
