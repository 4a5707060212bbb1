/*
 * Drives the whole MCP path with separate processes: it starts Pelmox with the server switched on,
 * waits for the endpoint file, runs a Node.js client script, and checks the JSON the script leaves
 * behind. Both processes get the same environment, with their folders under one temporary home,
 * which is how they meet. The order matters: settings before Pelmox, endpoint before client.
 * Without Node.js or the SDK the test is skipped, not failed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// Returns the first match in PATH order, or nothing. An unset PATH is read as an empty list,
// because a string must not be built from a null pointer.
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

// Polls every 20 ms and gives up at the limit. The steady clock keeps the limit correct if the
// system time is changed meanwhile.
bool waitForFile(const std::filesystem::path& file, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The official MCP TypeScript client, through the real bridge, against the real Pelmox program
// running on the simulated Mac with its MCP switch on.
TEST(SdkEndToEndTest, OfficialClientThroughTheBridge) {
    const auto node = findOnPath("node");
    if (!node) GTEST_SKIP() << "Node.js is not installed; `make test` installs it (Debian nodejs).";
    const std::filesystem::path testsDir = PELMOX_TESTS_DIR;
    if (!std::filesystem::exists(testsDir / "node_modules/@modelcontextprotocol/sdk/package.json")) {
        GTEST_SKIP() << "The MCP SDK is not installed; run `npm ci` in " << testsDir.string()
                     << " (`make test` does when the npm registry is reachable).";
    }

    TempDir home;
    // The folders are spelled out one by one, so values inherited from the developer's session
    // cannot lead the processes to real settings or data.
    const std::vector<std::string> environment = {
        "HOME=" + home.path().string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        "PELMOX_SIM_DIR=",
        "PELMOX_MCP_BINARY=" PELMOX_MCP_BINARY,
    };
    // The switch has to be on disk before Pelmox starts, and its folder has to exist before the
    // file is written.
    std::filesystem::create_directories(home / "config/Pelmox");
    ASSERT_FALSE(writeFileAtomically(home / "config/Pelmox/defaults.json",
                                     R"({"Pelmox.mcpServerEnabled": true})", 0600));

    ChildProcess pelmox(PELMOX_BINARY, {}, environment);
    // The endpoint file is the sign that the server can be reached; starting the client earlier
    // would race with the server's start.
    ASSERT_TRUE(waitForFile(home / "data/Pelmox/mcp-endpoint", 30s)) << "the server never published its endpoint";

    const auto output = home / "client.json";
    ChildProcess client(node->string(), {(testsDir / "MCP/sdk-client.mjs").string(), output.string()}, environment);
    ASSERT_EQ(client.waitForExit(60s), 0) << "the MCP client failed";
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object,
    // so the next check ends the test with an ordinary failure.
    const auto result = nlohmann::json::parse(readWholeFile(output).value_or("{}"), nullptr, false);
    ASSERT_TRUE(result.is_object());

    EXPECT_EQ(result["server"]["name"], "pelmox");
    EXPECT_TRUE(result["capabilities"]["tools"].is_object());
    // Ends the test on a wrong count, before the first and last names are looked at.
    ASSERT_EQ(result["toolNames"].size(), 19u);
    EXPECT_EQ(result["toolNames"].front(), "get_current_power");
    EXPECT_EQ(result["toolNames"].back(), "set_heat_protection");
    EXPECT_EQ(result["overviewIsError"], false);
    for (const char* key : {"power", "battery", "adapter", "device_count"}) {
        EXPECT_TRUE(result["overview"].contains(key)) << key;
    }
    EXPECT_EQ(result["pong"], nlohmann::json::object());
    // -32602 is JSON-RPC's "invalid params" code: calling an unknown tool is answered with a
    // protocol error.
    EXPECT_EQ(result["unknownTool"]["code"], -32602);

    // A termination request must lead to an orderly exit with status 0; being killed by the signal
    // would not count.
    pelmox.signal(SIGTERM);
    EXPECT_EQ(pelmox.waitForExit(30s), 0);
}

}  // namespace
}  // namespace pelmox::test
