/*
 * The test walks the setup wizard from its first step to its last and opens it again, with time,
 * queued work and the clipboard under the test's control. The fixture builds the controller over a
 * virtual clock, a main queue that is pumped by hand, an inline executor and a temporary folder.
 * Each press clicks a button and then drains the queue and posted events, after which the current
 * step is looked up again and checked. Settings, notifications and the server snapshot are shared
 * with the wizard, so the test can change them from outside.
 */
#include "Views/MCPSetupWizard/MCPSetupWizardWindowController.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/MCPClientConfigurator.h"
#include "Support/QtTestApplication.h"
#include "Support/RecordingPasteboard.h"
#include "Support/TempDir.h"
#include "Views/MCPSetupWizard/MCPConnectStepView.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepProgressStrip.h"
#include "Views/Shared/SetupSteps/StepWindow.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Step = MCPSetupWizardState::Step;

// Members are destroyed in reverse order, so the wizard stands last: it goes before the clock,
// queue and settings it was given. The constructor body fills it in once all of those exist.
class MCPSetupWizardWindowTest : public ::testing::Test {
protected:
    MCPSetupWizardWindowTest() {
        test::qtApplication();
        std::filesystem::create_directories(bridge.parent_path());
        // A false result means the write succeeded. Mode 0755 makes the stand-alone script
        // executable, and its folder has to exist before the write.
        EXPECT_FALSE(writeFileAtomically(bridge, "#!/bin/sh\n", 0755));
        // The last entry reads the server member at each call, so a test can assign a snapshot
        // later without rebuilding the wizard.
        wizard = std::make_unique<MCPSetupWizardWindowController>(MCPSetupWizardEnvironment{
            defaults, notifications, mainQueue, clock, pasteboard,
            std::make_shared<MCPClientConfigurator>(dir / "home", bridge), std::make_shared<InlineExecutor>(),
            [this] { return server; }});
        // Qt then treats a shown window as visible without putting it on the screen, so
        // isVisible() can still be checked.
        wizard->window().setAttribute(Qt::WA_DontShowOnScreen);
    }
    ~MCPSetupWizardWindowTest() override {
        // The wizard is destroyed here, ahead of the other members, so that events posted during
        // its teardown run while the fixture is still whole.
        wizard.reset();
        test::processPostedEvents();
    }
    // The current step is either a StepFrame itself or a widget that contains one. The search is
    // repeated at each call because navigation changes the current step; the step must have a
    // frame, as the result is dereferenced unchecked.
    StepFrame& frame() const {
        QWidget* step = wizard->window().currentStep();
        auto* found = dynamic_cast<StepFrame*>(step);
        return found ? *found : *step->findChild<StepFrame*>();
    }
    // The order matters: the click may queue work, the pump runs it, and the posted events that
    // follow let the widgets settle. A press that navigates can replace the step, so fetch
    // references into it again afterwards.
    void press(QAbstractButton& button) {
        button.click();
        mainQueue->pump();
        test::processPostedEvents();
    }
    // Looks in the current step alone. The name must exist there, and a widget of another type
    // makes the reference cast throw std::bad_cast.
    template <typename T>
    T& named(const char* name) const {
        return dynamic_cast<T&>(*wizard->window().currentStep()->findChild<QWidget*>(QString::fromUtf8(name)));
    }

    test::TempDir dir;
    std::filesystem::path bridge = dir / "Apps/pelmox-mcp";
    UserDefaults defaults{dir / "defaults.json"};
    NotificationCenter notifications;
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<test::RecordingPasteboard> pasteboard = std::make_shared<test::RecordingPasteboard>();
    std::optional<MCPServer::Snapshot> server;
    std::unique_ptr<MCPSetupWizardWindowController> wizard;
};

// Welcome, the switch that unlocks "Continue", a configured assistant, then "Finish" hides the
// window; the next show starts at the welcome step with the switch re-read and a fresh connect step.
TEST_F(MCPSetupWizardWindowTest, WalkThroughAndReopen) {
    wizard->show();
    EXPECT_EQ(frame().titleLabel().text(), QStringLiteral("Let your AI assistant read your Mac's power."));
    EXPECT_EQ(wizard->window().progress().captionText(), QStringLiteral("Step 1 of 3 \u00B7 Welcome"));
    press(frame().primaryButton());

    EXPECT_EQ(wizard->state().step(), Step::enableServer);
    EXPECT_FALSE(frame().primaryButton().isEnabled());
    EXPECT_EQ(frame().primaryButton().text(), QStringLiteral("Enable to continue"));
    int posts = 0;
    // The observer is kept in a local so that it stays registered during the press; the one flip
    // must give exactly one post.
    const auto observer = notifications.addObserver(MCPServer::enabledKey, [&](const Notification&) { ++posts; });
    press(named<SwitchToggle>("MCPWizardServerSwitch"));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(defaults.boolean(MCPServer::enabledKey), true);
    EXPECT_TRUE(frame().primaryButton().isEnabled());
    EXPECT_EQ(frame().primaryButton().text(), QStringLiteral("Continue"));
    EXPECT_EQ(named<TokenLabel>("MCPWizardServerStatus").text(), QStringLiteral("Starting\u2026"));
    // The snapshot is stored before the notification goes out, because the label is read right
    // after the post with no pump between.
    server = MCPServer::Snapshot{true, std::nullopt};
    notifications.post(MCPServer::stateChangedNotification);
    EXPECT_EQ(named<TokenLabel>("MCPWizardServerStatus").text(), QStringLiteral("Running on 127.0.0.1:8473"));
    press(frame().primaryButton());

    auto* connect = dynamic_cast<MCPConnectStepView*>(wizard->window().currentStep());
    ASSERT_NE(connect, nullptr);
    press(named<QAbstractButton>("MCPCardHeader-claudeCode"));
    // Copy, and again a second later: "Copied" ends 1.5 s after the first press.
    auto& card = named<QWidget>("MCPCard-claudeCode");
    auto& copy = dynamic_cast<QAbstractButton&>(*card.findChild<QWidget*>(QStringLiteral("MCPCodeBlockCopy")));
    press(copy);
    EXPECT_EQ(pasteboard->text, "claude mcp add pelmox -- '" + bridge.string() + "'");
    EXPECT_EQ(copy.text(), QStringLiteral("Copied"));
    // The first press is at 0 s and the second at 1 s. At 1.6 s the label is already back to
    // "Copy"; a delay restarted by the second press would have lasted until 2.5 s.
    clock->advance(1s);
    press(copy);
    clock->advance(600ms);
    mainQueue->pump();
    EXPECT_EQ(copy.text(), QStringLiteral("Copy"));
    // Moves to 2.6 s, past 1.5 s from the second press as well, before the next button is used.
    clock->advance(1s);
    mainQueue->pump();
    press(named<QAbstractButton>("MCPConfigure-claudeCode"));
    EXPECT_TRUE(connect->model().isConfigured(MCPClientConfigurator::Client::claudeCode));
    // The model's word is checked against the disk: the configuration lands in the temporary home
    // folder.
    EXPECT_TRUE(std::filesystem::exists(dir / "home/.claude.json"));
    press(frame().primaryButton());
    EXPECT_EQ(frame().titleLabel().text(), QStringLiteral("You're all set"));
    EXPECT_EQ(wizard->window().progress().captionText(), QStringLiteral("Step 3 of 3 \u00B7 Done"));
    press(*frame().secondaryButton());  // back: a fresh connect step
    // Going back built another connect step, so the pointer is fetched again and the earlier one
    // must not be used.
    connect = dynamic_cast<MCPConnectStepView*>(wizard->window().currentStep());
    ASSERT_NE(connect, nullptr);
    // The new step's model starts unconfigured even though the file written above is still there.
    EXPECT_FALSE(connect->model().isConfigured(MCPClientConfigurator::Client::claudeCode));
    // Leads from the connect step to the last one, which shows that an assistant need not be
    // configured to go on.
    press(frame().primaryButton());
    press(frame().primaryButton());  // Finish
    EXPECT_FALSE(wizard->window().isVisible());

    // Changed behind the hidden wizard's back, so the false read below can come only from show()
    // reading the setting again.
    defaults.set(MCPServer::enabledKey, false);
    wizard->show();
    EXPECT_TRUE(wizard->window().isVisible());
    EXPECT_EQ(wizard->state().step(), Step::welcome);
    EXPECT_FALSE(wizard->state().serverEnabled());
}

}  // namespace
}  // namespace pelmox
