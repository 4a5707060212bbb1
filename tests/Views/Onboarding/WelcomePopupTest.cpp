/*
 * These tests cover the welcome popup's size, place, answers and spoken label. Size and position
 * come from static functions that need no open popup, so they are compared with sums worked out
 * here. The controller test opens a real popup, flips its switch and dismisses it twice to check
 * what reaches the callbacks.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "Support/QtTestApplication.h"
#include "Views/Onboarding/WelcomePopupWindow.h"
#include "Views/Shared/SwitchToggle.h"

namespace pelmox::test {
namespace {

TEST(WelcomePopupTest, SizeFollowsTheWiderOfGreetingAndOptInRow) {
    qtApplication();
    const QSize without = WelcomePopupView::size(false);
    const QSize with = WelcomePopupView::size(true);
    EXPECT_EQ(without.height(), 66);
    EXPECT_EQ(with.height(), 108);
    const QFont system = [] {
        QFont font = QGuiApplication::font();
        font.setPixelSize(12);
        return font;
    }();
    // The wider line of text plus 48 gives the greeting; the row adds 28 + 8 + 38 = 74 to its own
    // text. With text widths of 130 and 170, greeting is 178 and row 244, so the popup is 218 wide
    // without the row and 284 with it.
    const int greeting = std::max(WelcomePopupView::textWidth("Welcome to Pelmox", WelcomePopupView::titleMeasureFont(), -0.3),
                                  WelcomePopupView::textWidth("We hope you enjoy.", system, 0)) +
                         48;
    const int row = WelcomePopupView::textWidth("Install updates automatically", system, 0) + 28 + 8 + 38;
    EXPECT_EQ(without.width(), greeting + 40);
    EXPECT_EQ(with.width(), std::max(greeting, row) + 40);
    EXPECT_GE(with.width(), without.width());
}

// The first case gives x = 1440 - 300 - 16 = 1124 and y = 40. The second has its left edge at
// 1440, so x is 3024: the area's origin counts. QRect::right() is left + width - 1 and would put
// the popup one point off.
TEST(WelcomePopupTest, SitsSixteenPointsFromTheRightAndBelowTheTopOfTheFreeArea) {
    const QRect available(0, 24, 1440, 876);  // a panel 24 points high at the top
    EXPECT_EQ(WelcomePopupController::positionNearMenuBar(available, {300, 66}), QPoint(1440 - 300 - 16, 24 + 16));
    EXPECT_EQ(WelcomePopupController::positionNearMenuBar(QRect(1440, 0, 1920, 1080), {320, 108}),
              QPoint(1440 + 1920 - 320 - 16, 16));
}

TEST(WelcomePopupTest, OnlyAPersonsFlipAnswersAndTheCloseButtonDismissesOnce) {
    qtApplication();
    std::vector<bool> answers;
    WelcomePopupController controller;
    int dismissed = 0;
    controller.onDismiss = [&] { ++dismissed; };
    controller.show(WelcomePopupView::UpdateOptIn{true, [&](bool on) { answers.push_back(on); }});
    ASSERT_NE(controller.window(), nullptr);
    auto* toggle = controller.window()->findChild<SwitchToggle*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(answers.empty()) << "opening does not answer";
    // The switch starts on, so two clicks report false and then true.
    toggle->click();
    toggle->click();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    controller.dismiss();
    // The second call finds the popup already gone and must not report again.
    controller.dismiss();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(controller.window(), nullptr);
    // Runs what the closing posted while the locals captured by the callbacks still exist.
    processPostedEvents();
}

TEST(WelcomePopupTest, AccessibleLabelNamesTheOptInOnlyWhenItShows) {
    qtApplication();
    EXPECT_EQ(WelcomePopupView(std::nullopt).accessibleName(), "Welcome to Pelmox. We hope you enjoy.");
    // The empty callback is enough here, since the switch is not flipped.
    EXPECT_EQ(WelcomePopupView(WelcomePopupView::UpdateOptIn{false, {}}).accessibleName(),
              "Welcome to Pelmox. We hope you enjoy. Install updates automatically.");
    EXPECT_EQ(WelcomePopupView(std::nullopt).findChild<SwitchToggle*>(), nullptr);
}

}  // namespace
}  // namespace pelmox::test
