/*
 * Runs the switch against a preference file in a temporary directory and a main queue that the
 * test pumps itself. Each round writes the preference, tells the switch to look at it through
 * `apply` or a posted notification, then pumps until the server announces a state change. Only
 * after that announcement is `isListening` checked, because the outcome arrives through the queue.
 */
#include <gtest/gtest.h>

#include "App/Wiring/MCPServerSwitch.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// The switch "Pelmox.mcpServerEnabled" starts and stops the server whenever its notification
// arrives, from any thread.
TEST(MCPServerSwitchTest, FollowsTheUserDefault) {
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    NotificationCenter notifications;
    auto mainQueue = std::make_shared<PumpedMainQueue>();
    PowerViewModel::Environment viewModelEnvironment;
    viewModelEnvironment.mainQueue = mainQueue;
    PowerViewModel viewModel(settings, viewModelEnvironment);
    defaults.set(MCPServer::portKey, 0);  // an invalid preference: the default port

    // The switch gets plain pointers to `defaults` and `notifications`, so both are declared
    // before it and outlive it.
    MCPServerSwitch::Environment environment;
    environment.mainQueue = mainQueue;
    environment.paths = Paths::underRoot(dir.path());
    environment.defaults = &defaults;
    environment.notifications = &notifications;
    MCPServerSwitch mcp(viewModel, nullptr, settings, environment);
    int stateChanges = 0;
    const auto observer = notifications.addObserver(MCPServer::stateChangedNotification,
                                                    [&](const Notification&) { ++stateChanges; });
    // `wanted` is a running total, not an increase: the three rounds below wait for 1, 2 and 3.
    auto pumpUntil = [&](int wanted) { return eventually(*mainQueue, [&] { return stateChanges >= wanted; }); };

    mcp.apply();  // off unless set
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_FALSE(mcp.server().isListening());

    defaults.set(MCPServer::enabledKey, true);
    // Joining at once guarantees the post has returned before the pumping starts, while still
    // making it come from another thread.
    std::thread([&] { notifications.post(MCPServer::enabledKey); }).join();
    ASSERT_TRUE(pumpUntil(2));
    EXPECT_TRUE(mcp.server().isListening());
    // 8473 itself, or the fallback when something else holds it.
    EXPECT_EQ(MCPServer::currentPort(defaults), mcp.server().boundPort());

    defaults.set(MCPServer::enabledKey, false);
    notifications.post(MCPServer::enabledKey);
    ASSERT_TRUE(pumpUntil(3));
    EXPECT_FALSE(mcp.server().isListening());
}

}  // namespace
}  // namespace pelmox::test
