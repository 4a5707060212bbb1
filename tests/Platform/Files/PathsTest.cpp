#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Platform/Files/Paths.h"

namespace pelmox {
namespace {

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
    EXPECT_EQ(paths.databaseFile(), "/home/ann/.local/share/Pelmox/pelmox.db");
    EXPECT_EQ(paths.mcpTokenFile(), "/home/ann/.local/share/Pelmox/mcp-token");
    EXPECT_EQ(paths.logDir(), "/home/ann/.local/state/Pelmox/logs");
    EXPECT_EQ(paths.crashReportDir(), "/home/ann/.local/state/Pelmox/DiagnosticReports");
    EXPECT_EQ(paths.cacheHome, "/var/cache/ann");
    EXPECT_EQ(Paths::fromEnvironment(lookupFrom({{"HOME", "/home/ann"}})).cacheHome, "/home/ann/.cache");
    EXPECT_EQ(paths.simulatedMacDir, "/run/user/1000/pelmox-sim");
    EXPECT_EQ(paths.helperStateDir, "/var/lib/pelmox-helper");
}

TEST(PathsTest, SimulatedMacDirectoryFromItsOwnVariable) {
    auto paths = Paths::fromEnvironment(lookupFrom({{"HOME", "/h"}, {"PELMOX_SIM_DIR", "/tmp/sim"}}));
    EXPECT_EQ(paths.simulatedMacDir, "/tmp/sim");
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
    EXPECT_EQ(paths.helperSocket, "/srv/helper.sock");
    EXPECT_EQ(paths.helperConfigFile, "/etc/pelmox/helper.json");
    EXPECT_TRUE(paths.developmentHelperRequested);
}

TEST(PathsTest, UnderRootKeepsEverythingInside) {
    auto paths = Paths::underRoot("/t");
    for (const auto& p : {paths.defaultsFile(), paths.databaseFile(), paths.logDir(), paths.cacheHome,
                          paths.simulatedMacDir, paths.helperStateDir, paths.helperSocket, paths.helperConfigFile}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(p.string().rfind("/t/", 0), 0u);
    }
}

}  // namespace
}  // namespace pelmox
