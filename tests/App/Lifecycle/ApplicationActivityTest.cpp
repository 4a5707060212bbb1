#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/Lifecycle/ApplicationActivity.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/WorkspaceNotifications.h"

namespace pelmox {
namespace {

class ApplicationActivityTest : public ::testing::Test {
protected:
    ApplicationActivityTest() {
        for (const char* name : {ApplicationNotification::didBecomeActive, ApplicationNotification::willResignActive}) {
            subscriptions.push_back(center.addObserver(name, [this, name](const Notification&) { posted.push_back(name); }));
        }
    }

    NotificationCenter center;
    ApplicationActivity activity{center};
    std::vector<std::string> posted;
    std::vector<Subscription> subscriptions;
};

// Nothing else posts these: without them the helper manager never picks up an approval given
// while the application runs.
TEST_F(ApplicationActivityTest, PostsEachChangeOfBeingInFrontOnce) {
    const std::string active = ApplicationNotification::didBecomeActive;
    const std::string resigns = ApplicationNotification::willResignActive;
    activity.setPopoverShown(true);
    activity.setWindowFocused(true);  // the popover takes the focus: still one activation
    activity.setPopoverShown(false);
    activity.setWindowFocused(false);
    EXPECT_EQ(posted, (std::vector<std::string>{active, resigns}));

    posted.clear();
    activity.reopened();  // a second copy asked this one to the front, no window took the focus
    activity.reopened();
    EXPECT_TRUE(activity.isActive());
    activity.setWindowFocused(false);  // the focus says where we are from now on
    EXPECT_EQ(posted, (std::vector<std::string>{active, resigns}));
}

}  // namespace
}  // namespace pelmox
