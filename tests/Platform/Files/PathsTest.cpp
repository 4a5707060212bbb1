/*
 * Checks how file locations are worked out from environment variables. The variables come from a
 * map through a lookup function, so the results do not depend on the machine's real environment.
 * Absolute values win, while missing or relative ones give way to defaults under HOME or to fixed
 * system paths. One test uses real files and a real socket, because following an installed system
 * daemon depends on what exists on disk.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "Platform/Files/Paths.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

// Behaves like getenv, with null for a name that is not set. The closure owns a copy of the map,
// so a temporary may be passed in, and the returned pointers stay valid only as long as the
// closure does.
Paths::Lookup lookupFrom(const std::map<std::string, std::string>& env) {
    return [env](const char* name) -> const char* {
        auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
}

TEST(PathsTest, XdgRootsWinAndRelativeValuesAreIgnored) {
    auto paths = Paths::fromEnvironment(lookupFrom({{"HOME", "/home/ann"},
                                                    {"XDG_CONFIG_HOME", "/cfg"},
                                                    {"XDG_DATA_HOME", "relative/data"},
                                                    {"XDG_CACHE_HOME", "/var/cache/ann"},
                                                    {"XDG_RUNTIME_DIR", "/run/user/1000"}}));
    EXPECT_EQ(paths.defaultsFile(), "/cfg/Pelmox/defaults.json");
    // The relative XDG_DATA_HOME is passed over as if unset, so the path starts from HOME and not
    // from the current folder. A relative value would otherwise give a different database for each
    // working directory.
    EXPECT_EQ(paths.databaseFile(), "/home/ann/.local/share/Pelmox/pelmox.db");
    EXPECT_EQ(paths.mcpTokenFile(), "/home/ann/.local/share/Pelmox/mcp-token");
    // No state root is given above, so this is the default for that kind of data.
    EXPECT_EQ(paths.logDir(), "/home/ann/.local/state/Pelmox/logs");
    EXPECT_EQ(paths.crashReportDir(), "/home/ann/.local/state/Pelmox/DiagnosticReports");
    EXPECT_EQ(paths.cacheHome, "/var/cache/ann");
    EXPECT_EQ(Paths::fromEnvironment(lookupFrom({{"HOME", "/home/ann"}})).cacheHome, "/home/ann/.cache");
    EXPECT_EQ(paths.simulatedMacDir, "/run/user/1000/pelmox-sim");
    // Not derived from HOME or the XDG roots, since it belongs to the system helper and not to the
    // user.
    EXPECT_EQ(paths.helperStateDir, "/var/lib/pelmox-helper");
}

TEST(PathsTest, SimulatedMacDirectoryFromItsOwnVariable) {
    auto paths = Paths::fromEnvironment(lookupFrom({{"HOME", "/h"}, {"PELMOX_SIM_DIR", "/tmp/sim"}}));
    EXPECT_EQ(paths.simulatedMacDir, "/tmp/sim");
    // Without a variable of its own the controller's folder follows the simulated Mac's; the
    // second half shows that setting it moves this one alone.
    EXPECT_EQ(paths.simulatedSmcDir, "/tmp/sim");
    // A root helper writes the controller into a folder of its own.
    paths = Paths::fromEnvironment(
        lookupFrom({{"HOME", "/h"}, {"PELMOX_SIM_DIR", "/tmp/sim"}, {"PELMOX_SIM_SMC_DIR", "/var/lib/pelmox/smc"}}));
    EXPECT_EQ(paths.simulatedMacDir, "/tmp/sim");
    EXPECT_EQ(paths.simulatedSmcDir, "/var/lib/pelmox/smc");
}

TEST(PathsTest, SystemHelperLocationsAndTheDevelopmentSetting) {
    auto paths = Paths::fromEnvironment(lookupFrom({{"HOME", "/h"}}));
    EXPECT_EQ(paths.helperSocket, "/run/pelmox/com.pelmox.app.helper.sock");
    EXPECT_EQ(paths.helperConfigFile, "/etc/pelmox/helper.json");
    EXPECT_FALSE(paths.developmentHelperRequested);
    paths = Paths::fromEnvironment(lookupFrom({{"HOME", "/h"},
                                               {"PELMOX_HELPER_SOCKET", "/srv/helper.sock"},
                                               {"PELMOX_HELPER_CONFIG", "relative.json"},
                                               {"PELMOX_DEV_HELPER", "1"}}));
    // Of the two overrides only the absolute one is taken; the relative config path leaves the
    // default standing.
    EXPECT_EQ(paths.helperSocket, "/srv/helper.sock");
    EXPECT_EQ(paths.helperConfigFile, "/etc/pelmox/helper.json");
    EXPECT_TRUE(paths.developmentHelperRequested);
}

// A listening-socket file at `path`, as the system daemon leaves one.
class SocketFile {
public:
    // Binding is what creates the file; nothing here listens or accepts. The address starts zeroed
    // and the copy stops one byte short, so the path stays terminated.
    explicit SocketFile(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    // Closing the descriptor does not remove the socket file from the folder.
    ~SocketFile() { ::close(fd_); }

private:
    int fd_;
};

// With the system daemon installed as the README lays it out, the application watches the same
// simulated Mac as the daemon without a variable of its own; a variable, a development daemon or
// a missing machine folder keeps the application's own.
TEST(PathsTest, TheSystemDaemonsSimulatedMacIsFollowed) {
    test::TempDir dir;
    std::ofstream(dir / "helper.json") << "{}";
    SocketFile socket(dir / "h.sock");
    std::filesystem::create_directories(dir / "machine");
    // The machine folder is an argument of the call under test, while the two expected fields are
    // what the paths must hold afterwards.
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
        std::filesystem::path machine;
        std::filesystem::path expected;
        std::filesystem::path expectedSmc;
    };
    // The complete installed setup. The rows below depart from it in one respect each, so a
    // failure points at a single condition.
    const std::map<std::string, std::string> system{{"HOME", "/h"},
                                                    {"XDG_RUNTIME_DIR", "/run/user/7"},
                                                    {"PELMOX_HELPER_CONFIG", (dir / "helper.json").string()},
                                                    {"PELMOX_HELPER_SOCKET", (dir / "h.sock").string()}};
    // Inserting into a map leaves existing keys alone, so a row's own entries win over the shared
    // ones. With none.sock given for PELMOX_HELPER_SOCKET, the h.sock from the base is not put in
    // its place.
    const auto with = [&system](std::map<std::string, std::string> more) {
        more.insert(system.begin(), system.end());
        return more;
    };
    const Row rows[] = {
        {"installed", system, dir / "machine", dir / "machine", dir / "smc"},
        {"its own variable", with({{"PELMOX_SIM_DIR", "/tmp/sim"}}), dir / "machine", "/tmp/sim", "/tmp/sim"},
        {"a development daemon", with({{"PELMOX_DEV_HELPER", "1"}}), dir / "machine", "/run/user/7/pelmox-sim",
         "/run/user/7/pelmox-sim"},
        {"no machine folder", system, dir / "absent", "/run/user/7/pelmox-sim", "/run/user/7/pelmox-sim"},
        {"no daemon socket", with({{"PELMOX_HELPER_SOCKET", (dir / "none.sock").string()}}), dir / "machine",
         "/run/user/7/pelmox-sim", "/run/user/7/pelmox-sim"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Paths paths = Paths::fromEnvironment(lookupFrom(row.env));
        // The controller's folder is never created in this test, so following the daemon does not
        // depend on it, unlike the machine folder. In the other rows this argument must have no
        // effect.
        paths.followSystemHelper(row.machine, dir / "smc");
        EXPECT_EQ(paths.simulatedMacDir, row.expected);
        EXPECT_EQ(paths.simulatedSmcDir, row.expectedSmc);
    }
}

TEST(PathsTest, UnderRootKeepsEverythingInside) {
    auto paths = Paths::underRoot("/t");
    for (const auto& p : {paths.defaultsFile(), paths.databaseFile(), paths.logDir(), paths.cacheHome,
                          paths.simulatedMacDir, paths.helperStateDir, paths.helperSocket, paths.helperConfigFile}) {
        SCOPED_TRACE(p.string());
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // path begins with the root and anything else gives npos. The slash after the root keeps a
        // sibling such as /tmp from passing.
        EXPECT_EQ(p.string().rfind("/t/", 0), 0u);
    }
}

}  // namespace
}  // namespace pelmox
