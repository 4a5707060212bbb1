/*
 * Checks the state behind a setup wizard: how its steps follow one another, what the buttons and
 * progress show, and how its server switch is stored. The tests drive MCPSetupWizardState over a
 * defaults file and a notification center owned by the fixture, so a test can also change the
 * default from outside. Steps run welcome, enableServer, connect, done, and reset() returns to
 * welcome and reads the stored switch again.
 */
#include "ViewModels/MCPSetupWizard/MCPSetupWizardState.h"

#include <gtest/gtest.h>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/MCPServer.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using Step = MCPSetupWizardState::Step;

class MCPSetupWizardStateTest : public ::testing::Test {
protected:
    // Must stay ahead of defaults, whose path is built from it; members are built in this order
    // and destroyed in reverse, so the directory outlives its user.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    NotificationCenter notifications;
};

TEST_F(MCPSetupWizardStateTest, StepsRunForwardAndBackWithinTheirEnds) {
    MCPSetupWizardState state(defaults, notifications);
    int finished = 0;
    EXPECT_EQ(state.step(), Step::welcome);
    state.goBack();
    EXPECT_EQ(state.step(), Step::welcome);
    state.advance();
    state.advance();
    state.advance();
    EXPECT_EQ(state.step(), Step::done);
    state.advance();  // no callback yet: nothing at all
    state.finish();
    EXPECT_EQ(state.step(), Step::done);
    // Set only now, so the calls above show that advance() on the last step and finish() both
    // accept an empty callback. From here each of them fires it once, which makes 2.
    state.onFinished = [&] { ++finished; };
    state.advance();
    state.finish();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(state.step(), Step::done);
    state.goBack();
    EXPECT_EQ(state.step(), Step::connect);

    EXPECT_EQ(MCPSetupWizardState::step(3), Step::done);
    EXPECT_EQ(MCPSetupWizardState::step(4), std::nullopt);
    EXPECT_EQ(MCPSetupWizardState::step(-1), std::nullopt);
}

TEST_F(MCPSetupWizardStateTest, ButtonsAndProgressPerStep) {
    MCPSetupWizardState state(defaults, notifications);
    struct Row {
        Step step;
        bool serverOn;
        std::string primary;
        bool disabled;
        std::optional<std::string> secondary;
        // Four steps share three dots: connect and done both give 2, and so the same caption.
        int dot;
        std::string caption;
        std::string_view title;
    };
    const std::vector<Row> table{
        {Step::welcome, false, "Get started", false, std::nullopt, 0, "Step 1 of 3", "Welcome"},
        {Step::enableServer, false, "Enable to continue", true, "Back", 1, "Step 2 of 3", "Enable"},
        {Step::enableServer, true, "Continue", false, "Back", 1, "Step 2 of 3", "Enable"},
        {Step::connect, true, "Done", false, "Back", 2, "Step 3 of 3", "Connect"},
        {Step::done, true, "Finish", false, "Back", 2, "Step 3 of 3", "Done"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.caption + " " + row.primary);
        state.reset();
        if (row.serverOn) state.setServerEnabled(true);
        while (state.step() != row.step) state.advance();
        const auto buttons = state.buttons();
        EXPECT_EQ(buttons.primary, row.primary);
        EXPECT_EQ(buttons.primaryDisabled, row.disabled);
        EXPECT_EQ(buttons.secondary, row.secondary);
        EXPECT_EQ(state.progressIndex(), row.dot);
        EXPECT_EQ(state.progressCaption(), row.caption);
        EXPECT_EQ(MCPSetupWizardState::shortTitle(state.step()), row.title);
        // reset() reads the stored default again, so a switch left on would carry over into the
        // next row.
        state.setServerEnabled(false);
    }
}

// The wizard's switch is the settings pane's: the same default and notification; it is read
// only when made and at reset, never followed in between.
TEST_F(MCPSetupWizardStateTest, SwitchWritesThenPostsAndIsReReadOnlyAtReset) {
    defaults.set(MCPServer::enabledKey, true);
    MCPSetupWizardState state(defaults, notifications);
    EXPECT_TRUE(state.serverEnabled());
    std::vector<std::optional<bool>> atPost;
    // The callback reads the default while the post is being delivered: false shows the write came
    // first, whereas posting before writing would have recorded the old true.
    const auto observer = notifications.addObserver(
        MCPServer::enabledKey, [&](const Notification&) { atPost.push_back(defaults.boolean(MCPServer::enabledKey)); });
    state.setServerEnabled(false);
    EXPECT_EQ(atPost, (std::vector<std::optional<bool>>{false}));

    state.advance();
    defaults.set(MCPServer::enabledKey, true);
    notifications.post(MCPServer::enabledKey);  // the pane's switch
    EXPECT_FALSE(state.serverEnabled());
    state.reset();
    EXPECT_TRUE(state.serverEnabled());
    EXPECT_EQ(state.step(), Step::welcome);
}

}  // namespace
}  // namespace pelmox
