/*
 * Covers the settings pane for the MCP server: its status line, port, on/off switch, copy marks
 * and wizard launch. The pane shares a defaults store and a notification center with the other
 * parts, so a change is first written to the defaults and then announced, and listeners read the
 * new value back from the store. Smaller tests feed it a scripted server snapshot and a virtual
 * clock; the last one connects it to a real server and waits for that server's notifications.
 */
#include "ViewModels/Settings/MCPSettingsController.h"

#include <gtest/gtest.h>

#include <system_error>

#include "App/Wiring/MCPServerSwitch.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/Eventually.h"
#include "Support/RecordingPasteboard.h"
#include "Support/TempDir.h"
#include "ViewModels/MCPSetupWizard/MCPSetupWizardState.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

TEST(MCPServerStatusTest, FourStatesAndWhichWins) {
    const auto refused = std::make_error_code(std::errc::address_in_use);
    struct Case {
        const char* name;
        bool switchOn;
        std::optional<MCPServer::Snapshot> server;
        MCPServerStatus expected;
    };
    // The cases fix an order of precedence: a switch that is off beats everything, then listening
    // beats an error, then an error beats "Starting". The expected failure text is built from
    // refused.message() because the wording of a system error depends on the platform.
    for (const Case& c : std::vector<Case>{
             {"off, whatever runs", false, MCPServer::Snapshot{true, {}}, {"Stopped", false}},
             {"on, no server yet", true, std::nullopt, {"Starting\u2026", false}},
             {"on, not listening yet", true, MCPServer::Snapshot{false, {}}, {"Starting\u2026", false}},
             {"on, listening", true, MCPServer::Snapshot{true, {}}, {"Running on 127.0.0.1:9001", true}},
             {"on, failed", true, MCPServer::Snapshot{false, refused},
              {"Failed to start: " + refused.message(), false}},
             {"listening wins over an old error", true, MCPServer::Snapshot{true, refused},
              {"Running on 127.0.0.1:9001", true}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MCPServerStatus::of(c.switchOn, c.server, 9001), c.expected);
    }
}

class MCPSettingsControllerTest : public ::testing::Test {
protected:
    // Without an argument the pane reads the fixture's snapshot each time it asks, so a test can
    // set the server's state through that member. The controller is returned as a temporary, which
    // C++17 constructs directly in the caller's variable.
    MCPSettingsController make(std::function<std::optional<MCPServer::Snapshot>()> server = {}) {
        return MCPSettingsController({defaults, notifications, mainQueue, clock, pasteboard,
                                      server ? std::move(server) : [this] { return snapshot; },
                                      "/opt/Pelmox/bin/pelmox-mcp"});
    }
    // The clock moves before the pump, so work that falls due by the new time can run in the same
    // step.
    void step(Duration delta) {
        clock->advance(delta);
        mainQueue->pump();
    }

    // Has to precede defaults, whose initializer builds its file path from this directory.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    NotificationCenter notifications;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<test::RecordingPasteboard> pasteboard = std::make_shared<test::RecordingPasteboard>();
    std::optional<MCPServer::Snapshot> snapshot;
};

TEST_F(MCPSettingsControllerTest, StoredPortOutsideTheRangeShowsTheDefaultPort) {
    snapshot = MCPServer::Snapshot{true, {}};
    defaults.set(MCPServer::enabledKey, true);
    struct Case {
        std::optional<std::int64_t> stored;
        std::string port;
    };
    // Valid ports run from 1 to 65535, and both ends are tried. A missing value, 0, -5 and 65536
    // fall back to 8473. The stored type is 64 bits wide, so -5 and 65536 reach the check
    // unchanged instead of wrapping into the range.
    for (const Case& c : std::vector<Case>{{std::nullopt, "8473"}, {0, "8473"}, {-5, "8473"}, {65536, "8473"},
                                           {1, "1"}, {65535, "65535"}, {9100, "9100"}}) {
        SCOPED_TRACE(c.port);
        if (c.stored) {
            defaults.set(MCPServer::portKey, *c.stored);
        } else {
            defaults.remove(MCPServer::portKey);
        }
        auto pane = make();
        EXPECT_EQ(pane.status().text, "Running on 127.0.0.1:" + c.port);
        EXPECT_EQ(pane.endpoint(), "http://127.0.0.1:" + c.port + "/mcp");
    }
}

TEST_F(MCPSettingsControllerTest, SwitchWritesTheDefaultThenPostsOnceAndFollowsTheWizard) {
    auto pane = make();
    EXPECT_FALSE(pane.enabled());
    EXPECT_EQ(pane.status().text, "Stopped");
    std::vector<std::optional<bool>> seenAtPost;
    const auto observer = notifications.addObserver(MCPServer::enabledKey, [&](const Notification& note) {
        EXPECT_TRUE(note.payload.is_null());
        // Reading the store inside the callback proves the order: the default already holds true
        // when the notification arrives. With a null payload, a listener has nowhere else to take
        // the new value from.
        seenAtPost.push_back(defaults.boolean(MCPServer::enabledKey));
    });
    pane.setEnabled(true);
    EXPECT_EQ(seenAtPost, (std::vector<std::optional<bool>>{true}));
    EXPECT_TRUE(pane.enabled());
    EXPECT_EQ(pane.status().text, "Starting\u2026");

    // The wizard's switch turns it off: the pane follows without a press of its own.
    MCPSetupWizardState wizard(defaults, notifications);
    // The wizard and the pane know each other only through the shared defaults and notifications,
    // so this shows that the pane does not keep a private copy of the switch.
    wizard.setServerEnabled(false);
    EXPECT_FALSE(pane.enabled());
    EXPECT_EQ(pane.status(), (MCPServerStatus{"Stopped", false}));

    int launches = 0;
    const auto launch = notifications.addObserver(pelmoxLaunchMCPSetup, [&](const Notification&) { ++launches; });
    pane.launchWizard();
    EXPECT_EQ(launches, 1);
}

TEST_F(MCPSettingsControllerTest, CopyMarkBelongsToTheLastRowAndEndsByItsFirstDeadline) {
    auto pane = make();
    pane.copy("http://127.0.0.1:8473/mcp", "HTTP");
    EXPECT_EQ(pasteboard->text, "http://127.0.0.1:8473/mcp");
    step(1s);
    pane.copy("/opt/Pelmox/bin/pelmox-mcp", "stdio");
    EXPECT_EQ(pane.copiedLabel(), "stdio");
    EXPECT_EQ(pasteboard->text, "/opt/Pelmox/bin/pelmox-mcp");
    // HTTP was copied at 0 s and stdio at 1 s. At 1.6 s the stdio mark is 0.6 s old and stays; at
    // 2.6 s it is 1.6 s old and gone.
    step(600ms);  // the HTTP deadline finds another label
    EXPECT_EQ(pane.copiedLabel(), "stdio");
    step(1s);
    EXPECT_EQ(pane.copiedLabel(), std::nullopt);

    // The same row twice, 1 s apart: the first deadline clears it.
    pane.copy("a", "HTTP");
    step(1s);
    // A deadline compares labels, not presses, so copying the same row again does not extend the
    // mark: it is cleared when the second press is only 0.6 s old.
    pane.copy("a", "HTTP");
    step(600ms);
    EXPECT_EQ(pane.copiedLabel(), std::nullopt);
}

// The pane's switch through the application's real server switch and server on 127.0.0.1: the
// server starts, its state notification makes the pane read "Running", and switching off reads
// "Stopped" at once and stops the server.
TEST_F(MCPSettingsControllerTest, SwitchRoundTripThroughTheRunningServer) {
    SettingsManager settings{defaults};
    PowerViewModel::Environment viewModelEnvironment;
    viewModelEnvironment.mainQueue = mainQueue;
    PowerViewModel viewModel(settings, viewModelEnvironment);
    MCPServerSwitch::Environment environment;
    environment.mainQueue = mainQueue;
    environment.paths = Paths::underRoot(dir.path());
    environment.defaults = &defaults;
    environment.notifications = &notifications;
    MCPServerSwitch server(viewModel, nullptr, settings, environment);
    int stateChanges = 0;
    // Registered before apply(), so that the notification of the initial stopped state is counted
    // too.
    const auto counted = notifications.addObserver(MCPServer::stateChangedNotification,
                                                   [&](const Notification&) { ++stateChanges; });
    server.apply();

    // Built directly, because make() would replace the empty server function with the fixture's
    // snapshot, which stays unset here. The pane therefore has to learn that the server runs from
    // its notification.
    auto pane = MCPSettingsController({defaults, notifications, mainQueue, clock, pasteboard, {}, "pelmox-mcp"});
    int paneChanges = 0;
    const auto paneCounted = pane.changed.connect([&] { ++paneChanges; });
    const auto pumpUntil = [&](const std::function<bool()>& done) { return test::eventually(*mainQueue, done); };

    ASSERT_TRUE(pumpUntil([&] { return stateChanges == 1; }));  // stopped at launch
    pane.setEnabled(true);
    // Read before the queue is pumped again, so the server's answer cannot have reached the pane
    // yet.
    EXPECT_EQ(pane.status().text, "Starting\u2026");
    // The server's notification comes after it wrote the endpoint file.
    ASSERT_TRUE(pumpUntil([&] { return stateChanges == 2; }));
    EXPECT_TRUE(pane.status().running);
    EXPECT_GE(paneChanges, 2);  // the switch, then the server's ready
    EXPECT_EQ(pane.status().text, "Running on 127.0.0.1:" + std::to_string(*server.server().boundPort()));
    const auto paths = Paths::underRoot(dir.path());
    EXPECT_TRUE(std::filesystem::exists(paths.mcpTokenFile()));
    EXPECT_TRUE(std::filesystem::exists(paths.mcpEndpointFile()));

    pane.setEnabled(false);
    EXPECT_EQ(pane.status().text, "Stopped");
    // The pane goes by the switch and reads "Stopped" at once, but the listener closes later, so
    // this has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return !server.server().isListening(); }));
}

}  // namespace
}  // namespace pelmox
