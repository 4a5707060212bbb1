#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <variant>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/SimulatedHelperService.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

std::optional<std::filesystem::path> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (directory.empty()) continue;
        const auto candidate = std::filesystem::path(directory) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

::testing::AssertionResult waitForFile(const std::filesystem::path& file, std::chrono::seconds limit) {
    return eventually([&] { return std::filesystem::exists(file); }, limit);
}

const std::filesystem::path testsDir = PELMOX_TESTS_DIR;

// Node.js with the MCP SDK installed; the reason to skip when either is missing.
std::variant<std::filesystem::path, std::string> nodeWithTheSdk() {
    const auto node = findOnPath("node");
    if (!node) return std::string("Node.js is not installed; `make test` installs it (Debian nodejs).");
    if (!std::filesystem::exists(testsDir / "node_modules/@modelcontextprotocol/sdk/package.json")) {
        return "The MCP SDK is not installed; run `npm ci` in " + testsDir.string() +
               " (`make test` does when the npm registry is reachable).";
    }
    return *node;
}

// A port on 127.0.0.1 that nothing listens on at the moment.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A private home for one Pelmox run on the simulated Mac with its MCP switch on, at `port` when
// one is given.
struct PelmoxHome {
    explicit PelmoxHome(std::optional<std::uint16_t> port = std::nullopt) {
        std::filesystem::create_directories(home / "config/Pelmox");
        const std::string portDefault = port ? R"(, "Pelmox.mcpServerPort": )" + std::to_string(*port) : "";
        EXPECT_FALSE(writeFileAtomically(home / "config/Pelmox/defaults.json",
                                         R"({"Pelmox.mcpServerEnabled": true)" + portDefault + "}", 0600));
    }

    TempDir home;
    const std::vector<std::string> environment = {
        "HOME=" + home.path().string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        "PELMOX_SIM_DIR=",
        "PELMOX_MCP_BINARY=" PELMOX_MCP_BINARY,
    };
};

// An assistant launched before Pelmox starts its bridge first. The endpoint file still names the
// port of an earlier run, where nothing listens now, and there is no token yet: the bridge says
// Pelmox isn't running. Pelmox then starts on another port with a new token, and the same bridge
// process finds it, without a restart, and serves the official client.
TEST(SdkEndToEndTest, ABridgeStartedBeforePelmoxAnswersOncePelmoxIsUp) {
    const auto found = nodeWithTheSdk();
    if (const auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
    const auto node = std::get<std::filesystem::path>(found);

    const std::uint16_t earlier = freePort();
    PelmoxHome run(freePort());
    std::filesystem::create_directories(run.home / "data/Pelmox");
    ASSERT_FALSE(writeFileAtomically(run.home / "data/Pelmox/mcp-endpoint",
                                     "http://127.0.0.1:" + std::to_string(earlier) + "/mcp\n", 0644));

    const auto output = run.home / "late-start.json";
    const auto asked = run.home / "asked";
    ChildProcess client(node.string(), {(testsDir / "Services/MCP/sdk-late-start-client.mjs").string(), output.string(),
                                        asked.string()},
                        run.environment);
    ASSERT_TRUE(waitForFile(asked, 30s)) << "the client never asked";
    ChildProcess pelmox(PELMOX_BINARY, {}, run.environment);
    ASSERT_EQ(client.waitForExit(90s), 0) << "the MCP client failed";

    const auto result = nlohmann::json::parse(readWholeFile(output).value_or("{}"), nullptr, false);
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result["early"]["error"]["code"], -32603) << result.dump();
    EXPECT_NE(result["early"]["error"]["message"].get<std::string>().find("isn't running"), std::string::npos);
    EXPECT_EQ(result["pong"]["result"], nlohmann::json::object()) << "no answer once Pelmox was up: " << result.dump();
    EXPECT_EQ(result["toolCount"], 19);
    EXPECT_EQ(result["samePid"], true) << "the bridge was restarted";

    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(30s), 0);
}

// The official conformance suite's server scenarios that apply to Pelmox (it offers tools over
// plain JSON replies: no prompts, resources, logging, completions, sampling or event streams),
// against the real endpoint through a proxy that adds the token.
TEST(SdkEndToEndTest, TheConformanceSuitePassesEveryApplicableServerScenario) {
    const auto found = nodeWithTheSdk();
    if (const auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
    if (!std::filesystem::exists(testsDir / "node_modules/@modelcontextprotocol/conformance/package.json")) {
        GTEST_SKIP() << "The MCP conformance suite is not installed; run `npm ci` in " << testsDir.string();
    }
    const auto node = std::get<std::filesystem::path>(found);
    ChildProcess version(node.string(), {"-e", "process.exit(Number(process.versions.node.split('.')[0]) >= 20 ? 0 : 1)"});
    if (version.waitForExit(30s) != 0) GTEST_SKIP() << "The MCP conformance suite needs Node.js 20 or later.";

    PelmoxHome run(freePort());
    ChildProcess pelmox(PELMOX_BINARY, {}, run.environment);
    ASSERT_TRUE(waitForFile(run.home / "data/Pelmox/mcp-endpoint", 30s)) << "the server never published its endpoint";

    const std::vector<std::string> scenarios = {"server-initialize", "ping", "tools-list", "dns-rebinding-protection"};
    const auto output = run.home / "conformance.json";
    std::vector<std::string> arguments = {(testsDir / "Services/MCP/conformance-run.mjs").string(), output.string()};
    arguments.insert(arguments.end(), scenarios.begin(), scenarios.end());
    ChildProcess suite(node.string(), arguments, run.environment);
    ASSERT_EQ(suite.waitForExit(120s), 0) << "the conformance run failed";

    const auto results = nlohmann::json::parse(readWholeFile(output).value_or("{}"), nullptr, false);
    ASSERT_TRUE(results.is_object());
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario);
        const auto& result = results[scenario];
        EXPECT_EQ(result["exitStatus"], 0) << result.dump();
        ASSERT_TRUE(result["checks"].is_array() && !result["checks"].empty()) << result.dump();
        for (const auto& check : result["checks"]) {
            EXPECT_TRUE(check["status"] == "SUCCESS" || check["status"] == "INFO") << check.dump();
        }
    }

    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(30s), 0);
}

// The official MCP TypeScript client, through the real bridge, against the real Pelmox program
// running on the simulated Mac with its MCP switch on.
TEST(SdkEndToEndTest, OfficialClientThroughTheBridge) {
    const auto found = nodeWithTheSdk();
    if (const auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
    const auto node = std::get<std::filesystem::path>(found);

    PelmoxHome run;
    ChildProcess pelmox(PELMOX_BINARY, {}, run.environment);
    ASSERT_TRUE(waitForFile(run.home / "data/Pelmox/mcp-endpoint", 30s)) << "the server never published its endpoint";

    const auto output = run.home / "client.json";
    ChildProcess client(node.string(), {(testsDir / "Services/MCP/sdk-client.mjs").string(), output.string()}, run.environment);
    ASSERT_EQ(client.waitForExit(60s), 0) << "the MCP client failed";
    const auto result = nlohmann::json::parse(readWholeFile(output).value_or("{}"), nullptr, false);
    ASSERT_TRUE(result.is_object());

    EXPECT_EQ(result["server"]["name"], "pelmox");
    EXPECT_TRUE(result["capabilities"]["tools"].is_object());
    ASSERT_EQ(result["toolNames"].size(), 19u);
    EXPECT_EQ(result["toolNames"].front(), "get_current_power");
    EXPECT_EQ(result["toolNames"].back(), "set_heat_protection");
    EXPECT_EQ(result["overviewIsError"], false);
    for (const char* key : {"power", "battery", "adapter", "device_count"}) {
        EXPECT_TRUE(result["overview"].contains(key)) << key;
    }
    EXPECT_EQ(result["pong"], nlohmann::json::object());
    EXPECT_EQ(result["unknownTool"]["code"], -32602);

    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(30s), 0);
}


// The battery tools end to end: Pelmox on a simulated Mac at 85 % on its adapter, with battery
// control on and the helper daemon registered and allowed, brings the helper back at launch; the
// official client then sets an 80 % limit through the bridge, the real PelmoxHelper holds it
// and the simulated SMC stops charging, and the state tool reads the limit back.
class BatteryEndToEndTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The daemon runs in a session of its own, as launchd's would; it outlives Pelmox.
        const auto registration = nlohmann::json::parse(
            readWholeFile(home / "data/Pelmox" / SimulatedHelperService::registrationFileName).value_or("{}"),
            nullptr, false);
        if (registration.is_object() && registration.contains("daemonPid") &&
            registration["daemonPid"].is_number_integer()) {
            const pid_t daemon = registration["daemonPid"].get<pid_t>();
            if (daemon > 0) ::kill(daemon, SIGTERM);
        }
    }

    // Runs the battery client with `steps`; its answers, one per step.
    nlohmann::json runClient(const std::filesystem::path& node, const std::vector<std::string>& steps) {
        const auto output = home / "battery-client.json";
        std::filesystem::remove(output);
        std::vector<std::string> arguments = {(testsDir / "Services/MCP/sdk-battery-client.mjs").string(), output.string()};
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        ChildProcess client(node.string(), arguments, environment);
        EXPECT_EQ(client.waitForExit(60s), 0) << "the MCP client failed";
        auto answers = nlohmann::json::parse(readWholeFile(output).value_or("[]"), nullptr, false);
        EXPECT_TRUE(answers.is_array() && answers.size() == steps.size()) << answers.dump();
        return answers.is_array() && answers.size() == steps.size() ? answers : nlohmann::json::array();
    }

    bool chargingInhibited() const {
        const auto store = SimulatedSmcStore::load(home / "sim");
        return store && store->chargingInhibited();
    }

    TempDir home;
    const std::vector<std::string> environment = {
        "HOME=" + home.path().string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        "PELMOX_SIM_DIR=" + (home / "sim").string(),
        "PELMOX_MCP_BINARY=" PELMOX_MCP_BINARY,
        "PELMOX_ALLOW_DEV_HELPER=1",
    };
};

TEST_F(BatteryEndToEndTest, SetChargeLimitThroughTheBridgeHoldsTheBatteryAtTheLimit) {
    const auto found = nodeWithTheSdk();
    if (const auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
    const auto node = std::get<std::filesystem::path>(found);

    std::filesystem::create_directories(home / "sim");
    ASSERT_FALSE(writeFileAtomically(home / "sim/machine.json",
                                     R"({"adapter": {"connected": true},)"
                                     R"( "battery": {"nominalCapacity_mAh": 8000, "charge_mAh": 6800}})",
                                     0600));
    std::filesystem::create_directories(home / "data/Pelmox");
    ASSERT_FALSE(writeFileAtomically(home / "data/Pelmox" / SimulatedHelperService::registrationFileName,
                                     R"({"registered": true, "approved": true})", 0600));
    std::filesystem::create_directories(home / "config/Pelmox");
    ASSERT_FALSE(writeFileAtomically(
        home / "config/Pelmox/defaults.json",
        R"({"Pelmox.mcpServerEnabled": true,)"
        R"( "PelmoxSettings": "{\"batteryControlEnabled\": true, \"hasCompletedOnboarding\": true}"})", 0600));

    ChildProcess pelmox(PELMOX_BINARY, {}, environment);
    ASSERT_TRUE(waitForFile(home / "data/Pelmox/mcp-endpoint", 30s)) << "the server never published its endpoint";

    const auto before = runClient(node, {"ready"});
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before[0]["helper_ready"], true) << before[0].dump();
    EXPECT_EQ(before[0]["availability"], "available");
    EXPECT_EQ(before[0]["capacity_percent"], 85);
    EXPECT_EQ(before[0]["is_on_external_power"], true);
    EXPECT_FALSE(chargingInhibited()) << "no limit was ever set: the system charges";

    const auto answers = runClient(node, {"limit:80", "limit:150"});
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers[0]["helper_ready"], true) << answers[0].dump();
    EXPECT_EQ(answers[1]["error"]["code"], -32602) << "refused before the helper: " << answers[1].dump();

    EXPECT_TRUE(eventually([this] { return chargingInhibited(); }))
        << "the helper holds the battery at 80 % by inhibiting charging";

    const auto after = runClient(node, {"state"});
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0]["charge_limit"], 80) << after[0].dump();
    EXPECT_EQ(after[0]["helper_enabled"], true);

    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(30s), 0);
}

}  // namespace
}  // namespace pelmox::test
