/*
 * One test drives the Login Items window through three callbacks over local variables: the first
 * supplies the helper's status, the second writes it on a flip, and the third counts calls. The
 * status moves from not registered to requiring approval to enabled, and at each stage the switch
 * and detail line are checked against it. The outside change is followed by open() before the
 * widgets are read again, while the click needs no second open().
 */
#include <gtest/gtest.h>

#include "Support/QtTestApplication.h"
#include "Views/LoginItems/LoginItemsWindow.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox::test {
namespace {

// The window shows the registration as it stands when it opens, and its switch is the person's
// way to allow the helper.
TEST(LoginItemsWindowTest, TheSwitchAllowsTheHelperAndTheRowFollows) {
    qtApplication();
    HelperServiceStatus status = HelperServiceStatus::notRegistered;
    int lookedAgain = 0;
    // The callbacks hold the locals by reference, so status and lookedAgain are declared first and
    // outlive the window.
    LoginItemsWindow window({[&] { return status; },
                             [&](bool allowed) {
                                 status = allowed ? HelperServiceStatus::enabled : HelperServiceStatus::requiresApproval;
                             },
                             [&] { ++lookedAgain; }});
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* toggle = window.findChild<SwitchToggle*>(QStringLiteral("LoginItemsHelperSwitch"));
    auto* detail = window.findChild<TokenLabel*>(QStringLiteral("LoginItemsHelperDetail"));
    ASSERT_TRUE(toggle && detail);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Login Items"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Allow Pelmox Helper in the background"));
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    EXPECT_FALSE(toggle->isEnabled()) << "nothing registered yet";

    status = HelperServiceStatus::requiresApproval;  // Pelmox registered it meanwhile
    window.open();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(detail->text(), QStringLiteral("Waiting for your approval: switch it on to let it run."));

    // The switch is off, so this click passes true and the callback stores enabled.
    toggle->click();
    EXPECT_EQ(status, HelperServiceStatus::enabled);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(detail->text(), QStringLiteral("Allowed to run in the background."));
    EXPECT_EQ(lookedAgain, 1);
}

}  // namespace
}  // namespace pelmox::test
