/*
 * Runs the step that connects assistants to the bridge tool against a temporary home folder, with
 * a real configuration writer, a worker thread and a main queue that the test pumps by hand. A
 * request goes to the worker, which edits the assistant's file, and the answer comes back through
 * the main queue. The step therefore stays in its working state until the test pumps, which makes
 * the states in between testable. The snippets for copying are checked by parsing them with a JSON
 * parser, a TOML parser and the shell.
 */
#include "ViewModels/MCPSetupWizard/MCPConnectStepModel.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/MCPServer.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Client = MCPClientConfigurator::Client;
using Kind = MCPConfigureUIState::Kind;
namespace fs = std::filesystem;

// What /bin/sh makes of the Claude Code command: the word after "--".
std::string shellWordAfterSeparator(const std::string& command) {
    // Defines a shell function named claude ahead of the command, so the command calls it instead
    // of an installed program. It prints its fifth argument, which is the path only as long as
    // exactly four words, the separator being the last, come before it.
    const std::string script = "claude() { printf %s \"$5\"; }; " + command;
    std::string quoted = "'";
    // Inside single quotes the shell takes everything literally except the quote itself. So each
    // one closes the string, adds an escaped quote and opens it again: Ann's becomes Ann'\''s. The
    // final closing quote is added in the call below.
    for (const char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    FILE* shell = ::popen(("/bin/sh -c " + quoted + "'").c_str(), "r");
    // An empty result cannot match the bridge's path, so a shell that fails to start fails the
    // test.
    if (!shell) return {};
    std::string out;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, shell)) out.append(buffer, n);
    ::pclose(shell);
    return out;
}

class MCPConnectStepModelTest : public ::testing::Test {
protected:
    // The name may contain folders, which is why the parent folder is created from the finished
    // path. The writer is made in the body, since it needs the bridge path that is worked out
    // there.
    explicit MCPConnectStepModelTest(fs::path bridgeName = "pelmox-mcp") {
        bridge = dir / "Apps" / bridgeName;
        fs::create_directories(bridge.parent_path());
        // The write returns an error when it fails, so false means success. The mode makes the
        // file executable, as a bridge tool would be.
        EXPECT_FALSE(writeFileAtomically(bridge, "#!/bin/sh\n", 0755));
        writer = std::make_shared<MCPClientConfigurator>(home, bridge);
    }
    // The step shares the writer, the worker and the queue with the fixture, so these live on when
    // a test destroys the step while work is under way.
    std::unique_ptr<MCPConnectStepModel> makeStep() {
        return std::make_unique<MCPConnectStepModel>(
            MCPConnectStepModel::Environment{writer, worker, mainQueue, defaults});
    }
    // Pumps the main queue until the assistant's configuration has come back.
    void settle(const MCPConnectStepModel& step, Client client) {
        EXPECT_TRUE(test::eventually(*mainQueue, [&] { return !step.isWorking(client); }));
    }
    // The fatal check ends only this helper, not the test that called it.
    void put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        ASSERT_FALSE(writeFileAtomically(file, text, 0644));
    }

    // Declared first because the home folder and the defaults are built from its path. Members are
    // destroyed in reverse order, so the folder also outlasts the worker that writes into it.
    test::TempDir dir;
    fs::path home = dir / "home/ann";
    fs::path bridge;
    UserDefaults defaults{dir / "defaults.json"};
    std::shared_ptr<MCPClientConfigurator> writer;
    // A single thread, so configurations run one after another.
    std::shared_ptr<BackgroundExecutor> worker = std::make_shared<ThreadPoolExecutor>("com.pelmox.test.writer", 1);
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
};

// A bridge in a folder whose name holds a quote, an apostrophe, a backslash and spaces.
class OddBridgePathTest : public MCPConnectStepModelTest {
protected:
    OddBridgePathTest() : MCPConnectStepModelTest("Ann's \"Pel\\mox\" v2/pelmox-mcp") {}
};

TEST_F(OddBridgePathTest, SnippetsAPersonCopiesParseAndNameTheBridgeByItsFullPath) {
    const auto step = makeStep();
    // With exceptions turned off, bad JSON comes back as a discarded value, which lets the failure
    // message show the snippet.
    const auto desktop = nlohmann::json::parse(step->snippet(Client::claudeDesktop), nullptr, false);
    ASSERT_FALSE(desktop.is_discarded()) << step->snippet(Client::claudeDesktop);
    EXPECT_EQ(desktop["mcpServers"]["pelmox"]["command"], bridge.string());
    EXPECT_EQ(step->snippet(Client::cursor), step->snippet(Client::claudeDesktop));

    // Declared outside the macro, because the parsed table is needed after it.
    toml::table codex;
    ASSERT_NO_THROW(codex = toml::parse(step->snippet(Client::codexCLI))) << step->snippet(Client::codexCLI);
    // A missing or differently typed entry gives an empty optional, which fails the comparison
    // instead of throwing.
    EXPECT_EQ(codex["mcp_servers"]["pelmox"]["command"].value<std::string>(), bridge.string());

    EXPECT_EQ(shellWordAfterSeparator(step->snippet(Client::claudeCode)), bridge.string());
    EXPECT_EQ(step->bridgePath(), bridge.string());
}

TEST_F(MCPConnectStepModelTest, ConnectWritesTheEntryOffTheMainThreadAndKeepsAnotherAssistant) {
    const auto cursor = home / ".cursor/mcp.json";
    // The file already holds another server and an unrelated setting. Both must survive, so the
    // writer has to merge its entry and not replace the file.
    put(cursor, R"({"mcpServers": {"someone": {"command": "/usr/bin/other"}}, "theme": 2})");
    const auto step = makeStep();
    int changes = 0;
    const auto counted = step->changed.connect([&] { ++changes; });

    step->configure(Client::cursor);
    // Certain even if the worker has already finished, because the answer is only taken in when
    // the main queue is pumped.
    EXPECT_TRUE(step->isWorking(Client::cursor));
    EXPECT_FALSE(step->isWorking(Client::claudeCode));
    settle(*step, Client::cursor);

    const auto result = step->result(Client::cursor);
    ASSERT_EQ(result.kind, Kind::done) << result.message;
    EXPECT_TRUE(step->isConfigured(Client::cursor));
    EXPECT_FALSE(step->isConfigured(Client::claudeDesktop));
    EXPECT_EQ(MCPConnectStepModel::doneText(*result.outcome, Client::cursor),
              "Added to ~/.cursor/mcp.json \u2014 restart Cursor.");
    // One change when the work starts and one when the result arrives.
    EXPECT_EQ(changes, 2);
    const auto written = nlohmann::json::parse(readWholeFile(cursor).value_or(""), nullptr, false);
    EXPECT_EQ(written["mcpServers"]["someone"]["command"], "/usr/bin/other");
    EXPECT_EQ(written["mcpServers"]["pelmox"]["command"], bridge.string());
    EXPECT_EQ(written["theme"], 2);
}

TEST_F(MCPConnectStepModelTest, OutcomesAndFailuresAsTheCardShowsThem) {
    // The entry points to a different path and still counts as configured, so connecting reports
    // it as present.
    put(home / ".codex/config.toml", "[mcp_servers.pelmox]\ncommand = \"/elsewhere/pelmox-mcp\"\n");
    put(home / ".config/Claude/claude_desktop_config.json", "{not json");
    const auto step = makeStep();

    step->configure(Client::codexCLI);
    settle(*step, Client::codexCLI);
    ASSERT_EQ(step->result(Client::codexCLI).kind, Kind::done);
    EXPECT_EQ(MCPConnectStepModel::doneText(*step->result(Client::codexCLI).outcome, Client::codexCLI),
              "Already configured in ~/.codex/config.toml.");
    EXPECT_TRUE(step->isConfigured(Client::codexCLI));

    step->configure(Client::claudeDesktop);
    settle(*step, Client::claudeDesktop);
    // A file that cannot be parsed ends in failure with no outcome, only a message that sends the
    // person to the snippet.
    EXPECT_EQ(step->result(Client::claudeDesktop),
              (MCPConfigureUIState{Kind::failed, std::nullopt,
                                   "Couldn't read claude_desktop_config.json \u2014 it isn't valid. Configure it by "
                                   "hand using the snippet above."}));
    EXPECT_FALSE(step->isConfigured(Client::claudeDesktop));
    step->configure(Client::claudeDesktop);  // another attempt starts over
    // The earlier failure does not block a retry: the state goes from failed back to working.
    EXPECT_TRUE(step->isWorking(Client::claudeDesktop));
    settle(*step, Client::claudeDesktop);

    // Removed only now, because the attempts above are meant to run with the bridge in place.
    fs::remove(bridge);
    step->configure(Client::claudeCode);
    settle(*step, Client::claudeCode);
    EXPECT_EQ(step->result(Client::claudeCode).message,
              "Pelmox's bridge tool is missing \u2014 move Pelmox to your Applications folder and reopen it.");
    // The missing bridge is noticed before anything is written, so no configuration file appears.
    EXPECT_FALSE(fs::exists(home / ".claude.json"));
}

TEST_F(MCPConnectStepModelTest, AnswerForAStepThatIsGoneIsDropped) {
    auto step = makeStep();
    step->configure(Client::claudeCode);
    // Destroys the step while its request is still out. The answer arrives later on the main queue
    // and must not touch the step.
    step.reset();
    ASSERT_TRUE(mainQueue->waitForWork(10s));  // the writer's answer
    // Exactly one task is waiting, the answer, and running it has to be harmless.
    EXPECT_EQ(mainQueue->pump(), 1u);
    // Dropping the step does not cancel the work: the file is written all the same, and only the
    // report is lost.
    EXPECT_TRUE(fs::exists(home / ".claude.json"));
    // A new visit starts with nothing configured.
    EXPECT_EQ(makeStep()->result(Client::claudeCode).kind, Kind::idle);
}

TEST_F(MCPConnectStepModelTest, CardsOpenOneAtATimeAndTheEndpointFollowsThePort) {
    const auto step = makeStep();
    std::vector<std::string> ids;
    for (const auto& card : MCPConnectStepModel::cards()) ids.push_back(card.id + "=" + card.title);
    EXPECT_EQ(ids, (std::vector<std::string>{"claudeDesktop=Claude Desktop", "claudeCode=Claude Code",
                                             "codexCLI=OpenAI Codex CLI", "cursor=Cursor",
                                             "generic=Any other MCP client"}));
    EXPECT_EQ(step->expandedID(), std::nullopt);
    // Opening a second card closes the first, and toggling the open card leaves none open.
    step->toggle("claudeCode");
    step->toggle("cursor");
    EXPECT_EQ(step->expandedID(), "cursor");
    step->toggle("cursor");
    EXPECT_EQ(step->expandedID(), std::nullopt);

    EXPECT_EQ(step->httpURL(), "http://127.0.0.1:8473/mcp");
    // The same step gives the new address at once, so the port is read from the defaults on each
    // call and not kept from construction. The address above is the one used while no port is
    // stored.
    defaults.set(MCPServer::portKey, 9123);
    EXPECT_EQ(step->httpURL(), "http://127.0.0.1:9123/mcp");
}

}  // namespace
}  // namespace pelmox
