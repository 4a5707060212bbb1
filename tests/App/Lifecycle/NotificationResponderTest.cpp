/*
 * Checks how a person's answer to a notification turns into an action of the application. The
 * category picks the effect, the action identifier matters for some categories only, and the
 * completion callback runs after the effect. The first test calls the responder directly, and the
 * later ones go through a simulated notifier that has it as its delegate, up to the request for
 * the settings window.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/Lifecycle/NotificationResponder.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {
namespace {

TEST(NotificationResponderTest, EachCategoryGetsItsEffectAndEveryResponseCompletes) {
    const std::string click = NotificationResponse::defaultActionIdentifier;
    struct Case {
        NotificationResponse response;
        std::vector<std::string> effects;
    };
    // A low-power notification has its effect whatever the action, dismissal included. An update
    // reacts to a click but not to "LATER", and a failed top-off has no effect beyond completing.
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
        // The two callbacks have the same type and are told apart by position alone: battery
        // settings first, update check second.
        NotificationResponder responder({[&] { effects.push_back("battery settings"); },
                                               [&] { effects.push_back("update check"); }});
        responder.didReceive(c.response, [&] { effects.push_back("completed"); });
        // Compares the order too, so "completed" has to come after the effect.
        EXPECT_EQ(effects, c.effects);
    }
    // No actions are set, as deciding how to present a notification doesn't call them.
    NotificationResponder responder({});
    EXPECT_EQ(responder.willPresent(NotificationRequest{}), (NotificationPresentation{true, true}));
}

// As the notifier's delegate, the responder hears the person's answer to a delivered
// notification; answers to notifications no longer shown reach nobody.
TEST(NotificationResponderTest, AnswersReachItThroughTheNotifiersDelegate) {
    std::vector<std::string> effects;
    // Kept in a variable for the whole test: the notifier takes its delegate as a weak pointer, so
    // this is what keeps the responder alive to hear the answers.
    const auto responder = std::make_shared<NotificationResponder>(NotificationResponder::Actions{
        [&] { effects.push_back("battery settings"); }, [&] { effects.push_back("update check"); }});
    SimulatedNotifier notifier;
    notifier.setDelegate(responder);
    notifier.add({"low", "Battery low", "20 %", "com.pelmox.lowpower", true}, {});
    notifier.add({"update", "A new version", "", "pelmox.update.available", false}, {});
    EXPECT_TRUE(notifier.respond("low", "OPEN_BATTERY_SETTINGS"));
    EXPECT_TRUE(notifier.respond("update", NotificationResponse::defaultActionIdentifier));
    notifier.removeDelivered({"low"});
    // False means that nobody was told, which the unchanged list of effects below confirms.
    EXPECT_FALSE(notifier.respond("low", NotificationResponse::defaultActionIdentifier));
    EXPECT_EQ(effects, (std::vector<std::string>{"battery settings", "update check"}));
}

// A click on a low-power alert asks for Pelmox's own settings at its battery block, as the
// popover's and the cards' links do; it opens no address of another system.
TEST(NotificationResponderTest, ALowPowerAlertOpensPelmoxsOwnBatterySettings) {
    NotificationCenter center;
    std::vector<nlohmann::json> requests;
    const auto observer = center.addObserver(pelmoxOpenSettings, [&](const Notification& request) {
        requests.push_back(request.payload);
    });
    // The update action stays empty, since only a low-power notification is answered here.
    const auto responder = std::make_shared<NotificationResponder>(
        NotificationResponder::Actions{NotificationResponder::openPelmoxBatterySettings(center), {}});
    SimulatedNotifier notifier;
    notifier.setDelegate(responder);
    notifier.add({"low", "Battery low", "20 %", "com.pelmox.lowpower", true}, {});
    EXPECT_TRUE(notifier.respond("low", NotificationResponse::defaultActionIdentifier));
    // The braces make a list of one JSON object, {"scrollTo": "batteryControl"}, not an array of
    // two strings.
    EXPECT_EQ(requests, (std::vector<nlohmann::json>{{{"scrollTo", "batteryControl"}}}));
}

}  // namespace
}  // namespace pelmox
