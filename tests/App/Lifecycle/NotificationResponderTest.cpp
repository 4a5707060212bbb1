#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/Lifecycle/NotificationResponder.h"

namespace pelmox {
namespace {

TEST(NotificationResponderTest, EachCategoryGetsItsEffectAndEveryResponseCompletes) {
    const std::string click = NotificationResponse::defaultActionIdentifier;
    struct Case {
        NotificationResponse response;
        std::vector<std::string> effects;
    };
    const Case cases[] = {
        {{"com.pelmox.lowpower", "OPEN_BATTERY_SETTINGS"}, {"battery settings", "completed"}},
        {{"com.pelmox.lowpower", click}, {"battery settings", "completed"}},
        {{"com.pelmox.lowpower", "com.apple.UNNotificationDismissActionIdentifier"}, {"battery settings", "completed"}},
        {{"pelmox.update.available", click}, {"update check", "completed"}},
        {{"pelmox.update.available", "LATER"}, {"completed"}},
        {{"pelmox.charge-limit.topoff-failed", click}, {"completed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response.categoryIdentifier + " / " + c.response.actionIdentifier);
        std::vector<std::string> effects;
        NotificationResponder responder({[&] { effects.push_back("battery settings"); },
                                               [&] { effects.push_back("update check"); }});
        responder.didReceive(c.response, [&] { effects.push_back("completed"); });
        EXPECT_EQ(effects, c.effects);
    }
    NotificationResponder responder({});
    EXPECT_EQ(responder.willPresent(NotificationRequest{}), (NotificationPresentation{true, true}));
}

}  // namespace
}  // namespace pelmox
