/*
 * Checks the two closing onboarding screens: the launch-at-login step and the texts of the done
 * step. A step model's switch goes to a real LaunchAtLoginManager, whose system calls are lambdas
 * over one status held in memory, and the tests then read back that status, the manager's opt-out
 * and the saved setting. The done texts need no fixture, since they are made from a mode and a
 * flag alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Support/OnboardingFixture.h"
#include "ViewModels/Onboarding/DoneStepTexts.h"
#include "ViewModels/Onboarding/LaunchAtLoginStepModel.h"

namespace pelmox::test {
namespace {

// The launch-at-login manager over a login item this test holds, from an installed or a
// not-installed copy.
class LaunchAtLoginStepTest : public OnboardingTest {
  protected:
    // The lambdas capture the fixture, so the manager must not be used after the test object is
    // gone. Only "usr" is an install root: the same file name counts as installed under usr/bin
    // and as not installed under Downloads.
    std::shared_ptr<LaunchAtLoginManager> manager(bool installed) {
        LaunchAtLoginManager::Configuration config;
        std::filesystem::create_directories(dir / "usr/bin");
        config.executable = installed ? dir / "usr/bin/Pelmox" : dir / "Downloads/Pelmox";
        config.installRoots = {dir / "usr"};
        config.status = [this] { return item; };
        config.registerItem = [this] {
            // Throws before the assignment, so a refused registration leaves the status as it was.
            // The exception's text is what the step later shows as its error.
            if (refuse) throw std::runtime_error("refused");
            item = LoginItemStatus::enabled;
        };
        config.unregisterItem = [this] { item = LoginItemStatus::notRegistered; };
        return std::make_shared<LaunchAtLoginManager>(config, &defaults);
    }

    bool savedLaunchAtLogin() {
        // A fresh manager is built on each call, so the answer comes from what was written to the
        // defaults and not from a value some other object still holds.
        SettingsManager reread(defaults);
        return reread.settings.get().launchAtLogin;
    }

    LoginItemStatus item = LoginItemStatus::notRegistered;
    bool refuse = false;
};

TEST_F(LaunchAtLoginStepTest, SwitchWritesTheSystemStateAndTheOptOutOnlyAfterASuccess) {
    item = LoginItemStatus::enabled;
    const auto state = makeState();
    const auto loginItem = manager(true);
    LaunchAtLoginStepModel step(*state, loginItem);
    EXPECT_TRUE(step.isEnabled()) << "starts from the login item";
    EXPECT_TRUE(step.continueEnabled());

    step.setEnabled(false);
    EXPECT_EQ(item, LoginItemStatus::notRegistered);
    // On an installed copy the switch must be on to continue. The copy outside the install roots
    // is the exception, as its switch cannot be turned on.
    EXPECT_FALSE(step.continueEnabled());
    EXPECT_FALSE(savedLaunchAtLogin());
    EXPECT_TRUE(loginItem->userDisabled()) << "the next launch leaves it off";
    // Plays the next launch. Registering would succeed here, so only the recorded opt-out can keep
    // the item off.
    loginItem->registerAtLaunchUnlessUserDisabled();
    EXPECT_EQ(item, LoginItemStatus::notRegistered);

    step.setEnabled(true);
    EXPECT_TRUE(savedLaunchAtLogin());
    EXPECT_FALSE(loginItem->userDisabled());
    EXPECT_FALSE(step.lastError());

    // A refused change shows its error, goes back to the system's state and writes nothing.
    step.setEnabled(false);
    // Only registering looks at this flag, so the switch-off just above went through and left the
    // opt-out set and the setting false, ready to show whether a refused on changes either.
    refuse = true;
    step.setEnabled(true);
    EXPECT_EQ(step.lastError(), "refused");
    EXPECT_FALSE(step.isEnabled());
    EXPECT_TRUE(loginItem->userDisabled()) << "a failed on is not an opt-in";
    EXPECT_FALSE(savedLaunchAtLogin());
}

// A copy run from where it was built cannot start at login: the step says so before anything is
// tried, and the person goes on without it.
TEST_F(LaunchAtLoginStepTest, ACopyOutsideTheInstallRootsSaysSoAndMayContinueWithoutIt) {
    const auto state = makeState();
    state->step.set(OnboardingStep::launchAtLogin);
    LaunchAtLoginStepModel step(*state, manager(false));
    EXPECT_EQ(step.unavailableReason(), LaunchAtLoginManager::notInstalledMessage);
    EXPECT_TRUE(step.continueEnabled());
    // The register lambda would succeed if it ran, so the status staying notRegistered shows that
    // the call stopped before reaching it.
    step.setEnabled(true);
    EXPECT_EQ(step.lastError(), LaunchAtLoginManager::notInstalledMessage);
    EXPECT_FALSE(step.isEnabled());
    EXPECT_EQ(item, LoginItemStatus::notRegistered);
    step.pressContinue();
    EXPECT_EQ(state->step.get(), OnboardingStep::done);

    const auto installed = makeState();
    EXPECT_EQ(LaunchAtLoginStepModel(*installed, manager(true)).unavailableReason(), std::nullopt);
}

// The flag matters in battery-only mode alone, where it picks title, symbol and last tip; in full
// mode both values give the same subtitle.
TEST(DoneStepTextsTest, FollowTheModeAndInBatteryOnlyModeTheHelper) {
    const auto full = DoneStepTexts::make(OnboardingMode::full, false);
    EXPECT_EQ(full.title, "You're all set");
    EXPECT_EQ(full.symbol, "checkmark.circle.fill");
    EXPECT_EQ(full.tips.back().title, "Settings");
    EXPECT_EQ(DoneStepTexts::make(OnboardingMode::full, true).subtitle, full.subtitle) << "the helper plays no part";

    const auto on = DoneStepTexts::make(OnboardingMode::batteryControlOnly, true);
    EXPECT_EQ(on.title, "Battery Control is on");
    EXPECT_EQ(on.symbol, "checkmark.circle.fill");
    EXPECT_EQ(on.tips.back().text, "Charge limit, force-discharge, and smart top-offs are ready in the Charge Limit card.");

    const auto off = DoneStepTexts::make(OnboardingMode::batteryControlOnly, false);
    EXPECT_EQ(off.title, "You're all set");
    EXPECT_EQ(off.subtitle, "No problem — you can set up Battery Control any time from the Charge Limit card. Pelmox "
                            "keeps running in your menu bar.");
    EXPECT_EQ(off.symbol, "checkmark.circle");
    EXPECT_EQ(off.tips.back().text, "You can turn on Battery Control any time from the Charge Limit card.");
    EXPECT_EQ(off.tips.size(), 3u);
}

}  // namespace
}  // namespace pelmox::test
