/*
 * Checks when the welcome popup appears and whether it offers the automatic update switch. The
 * fixture plays the application: it hands the scheduler a virtual clock and queue, a real defaults
 * file in a temporary folder, and callbacks that record instead of showing anything. A test
 * launches with a chosen boot token, advances the virtual time, then inspects the recorded popups.
 * Launches within one test share the defaults, which is how a later launch knows what an earlier
 * one stored.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "App/Lifecycle/WelcomePopupScheduler.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Hardware/BootToken.h"
#include "Support/LifecycleTestSupport.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using UpdateOptIn = WelcomePopupScheduler::UpdateOptIn;

// The temporary stream closes at the end of its statement, so the text is on disk before the path
// is returned.
std::filesystem::path written(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
    return file;
}

// Launches of the application in one or more boots, with the defaults file kept between them.
class WelcomePopupSchedulerTest : public ::testing::Test {
protected:
    std::shared_ptr<WelcomePopupScheduler> launch(std::int64_t bootToken) {
        WelcomePopupScheduler::Environment env;
        env.clock = main.clock;
        env.mainQueue = main.mainQueue;
        env.defaults = &defaults;
        env.bootToken = [bootToken] { return bootToken; };
        env.updates.isConfigured = [this] { return updatesConfigured; };
        env.updates.autoUpdatesEnabled = [this] { return autoUpdates; };
        // Only records the change: autoUpdates keeps its value, so a later launch still reads the
        // old setting.
        env.updates.setAutoUpdatesEnabled = [this](bool enabled) { autoUpdateChanges.push_back(enabled); };
        env.show = [this](std::optional<UpdateOptIn> row, std::function<void()> onDismiss) {
            // One entry per popup, empty when it has no update row, so the size counts popups.
            shown.push_back(std::move(row));
            dismiss = std::move(onDismiss);
        };
        auto scheduler = std::make_shared<WelcomePopupScheduler>(std::move(env));
        scheduler->maybeShowWelcomePopup();
        // Most tests drop the returned pointer; this copy keeps the scheduler alive while its
        // popup is pending.
        launches.push_back(scheduler);
        return scheduler;
    }

    test::TempDir dir;
    // Must stay declared after dir, whose path its initializer uses.
    UserDefaults defaults{dir / "defaults.json"};
    test::VirtualMain main;
    bool updatesConfigured = true;
    bool autoUpdates = false;
    std::vector<bool> autoUpdateChanges;
    std::vector<std::optional<UpdateOptIn>> shown;
    std::function<void()> dismiss;
    std::vector<std::shared_ptr<WelcomePopupScheduler>> launches;
};

TEST_F(WelcomePopupSchedulerTest, ShowsOnceABootSixTenthsOfASecondAfterTheFirstLaunch) {
    const auto first = launch(1765400000);
    EXPECT_EQ(defaults.integer(WelcomePopupScheduler::bootTokenKey), 1765400000) << "stored when scheduled";
    main.advance(599ms);
    EXPECT_TRUE(shown.empty());
    main.advance(1ms);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(first->isPopupShown());
    dismiss();
    EXPECT_FALSE(first->isPopupShown());

    launch(1765400000);
    main.advance(1s);
    EXPECT_EQ(shown.size(), 1u) << "a second launch in the same boot";

    launch(1765490000);
    main.advance(1s);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(WelcomePopupSchedulerTest, AnUnreadableBootTokenIsZeroAndShowsOnlyWhileTheStoredTokenDiffers) {
    EXPECT_EQ(systemBootToken(dir / "missing"), 0);
    EXPECT_EQ(systemBootToken(written(dir / "garbled", "cpu  1 2 3\nbtime soon\n")), 0);
    EXPECT_EQ(systemBootToken(written(dir / "stat", "cpu  1 2 3\nintr 5\nbtime 1765400000\nprocesses 9\n")),
              1765400000);
    EXPECT_GT(systemBootToken(), 0) << "this machine's own";

    // With nothing stored, token 0 still counts as different. The first launch stores it at once,
    // so the second finds 0 equal to 0 and schedules nothing, even before time advances.
    launch(0);
    launch(0);
    main.advance(1s);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(WelcomePopupSchedulerTest, TheUpdateRowIsOfferedUntilItsSwitchIsFirstChanged) {
    autoUpdates = true;
    launch(1);
    main.advance(1s);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0]);
    EXPECT_TRUE(shown[0]->isOn);
    shown[0]->onChange(false);
    EXPECT_EQ(autoUpdateChanges, (std::vector<bool>{false}));
    EXPECT_EQ(defaults.boolean(WelcomePopupScheduler::updatePromptAnsweredKey), true);

    // A new token brings the popup back, so the missing row comes from the stored answer.
    launch(2);
    main.advance(1s);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1]) << "answered for good";
}

TEST_F(WelcomePopupSchedulerTest, WithoutUpdateConfigurationThereIsNoRowAndNothingIsAnswered) {
    updatesConfigured = false;
    launch(1);
    main.advance(1s);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0]);
    // Empty, not false: showing the popup without a row leaves the question open.
    EXPECT_EQ(defaults.boolean(WelcomePopupScheduler::updatePromptAnsweredKey), std::nullopt);
}

}  // namespace
}  // namespace pelmox
