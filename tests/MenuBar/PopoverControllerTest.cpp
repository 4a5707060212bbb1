/*
 * Drives a real PopoverController with the offscreen application and reads the outcome from its
 * window, content and behaviour. Toggling builds or drops the content, notifications switch
 * between the transient and semitransient kinds, and a synthetic deactivation stands for a click
 * in another application. Some effects are immediate and others wait for posted events, so the
 * tests call processPostedEvents() before checking released widgets or refreshed labels. The last
 * test needs no controller and checks the placement arithmetic alone.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "GalleryFixtures.h"
#include "MenuBar/PopoverController.h"
#include "MenuBarFixture.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Shared/KeyboardScrollHandler.h"
#include "Views/Shared/RadialGaugeView.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox {
namespace {

using namespace test;

// Gives the controller a factory that counts its calls, so a test can tell a rebuilt content from
// a reused one.
class PopoverControllerTest : public MenuBarFixture {
  protected:
    PopoverControllerTest() {
        controller = std::make_unique<PopoverController>(
            *viewModel, PopoverServices{}, notifications,
            [this](const PopoverEnvironment& context) -> QWidget* {
                ++contentsBuilt;
                return new PopoverContentView(context);
            });
    }

    ~PopoverControllerTest() override {
        // The controller goes first, then the deletions it has posted are carried out while the
        // fixture's view model and notification centre still exist.
        controller.reset();
        processPostedEvents();
    }

    // What a click in another application does to the popover's window.
    void clickElsewhere() {
        // Sent, not posted, so the controller has reacted by the time this returns.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&controller->window(), &deactivate);
    }

    // Takes raw JSON so that malformed payloads can be posted too.
    void postSettingsVisibility(nlohmann::json payload) {
        notifications.post(pelmoxPopoverSettingsVisibilityChanged, std::move(payload));
    }

    std::unique_ptr<PopoverController> controller;
    int contentsBuilt = 0;
};

TEST_F(PopoverControllerTest, ContentIsRebuiltAtEveryOpening) {
    const UUID tokenBefore = controller->deps()->scrollResetToken.get();
    controller->toggle(std::nullopt);
    ASSERT_TRUE(controller->isShown());
    // A guarded pointer, so the test can see when the widget is really destroyed.
    QPointer<QWidget> first = controller->content();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(controller->deps()->scrollResetToken.get(), tokenBefore);

    controller->toggle(std::nullopt);
    EXPECT_FALSE(controller->isShown());
    // The controller forgets the content at once, but the widget lives on until the posted events
    // run; hence the two separate checks.
    EXPECT_EQ(controller->content(), nullptr);
    processPostedEvents();
    EXPECT_TRUE(first.isNull()) << "the closed content is released";

    controller->toggle(std::nullopt);
    EXPECT_EQ(contentsBuilt, 2);
    EXPECT_NE(controller->content(), nullptr);
}

TEST_F(PopoverControllerTest, ContentShowsTheLiveDisplayState) {
    // Set before the opening, so the first values must come from building the content and the
    // later ones from an update.
    viewModel->displayState.set(gallery::chargingState());
    controller->toggle(std::nullopt);
    auto* gauge = controller->content()->findChild<RadialGaugeView*>("PowerDialGauge");
    auto* status = controller->content()->findChild<QLabel*>("PowerDialStatus");
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(gauge->wattage(), 12.6);
    EXPECT_EQ(status->text(), "Charging");
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    // The gauge and label found above are kept: the same widgets have to show the new values,
    // without the content being rebuilt.
    viewModel->currentState.set(gallery::drainingReading());
    viewModel->displayState.set(gallery::drainingState());
    processPostedEvents();
    EXPECT_EQ(gauge->wattage(), -8.4);
    EXPECT_EQ(status->text(), "On Battery 80%");
}

TEST_F(PopoverControllerTest, ClickElsewhereClosesUnlessSettingsAreShown) {
    controller->toggle(std::nullopt);
    clickElsewhere();
    EXPECT_FALSE(controller->isShown());

    controller->toggle(std::nullopt);
    // Showing settings makes the popover semitransient, and the same deactivation that closed it
    // above must now leave it open.
    postSettingsVisibility({{"visible", true}});
    EXPECT_TRUE(controller->settingsIsShowing());
    EXPECT_EQ(controller->behavior(), PopoverBehavior::semitransient);
    EXPECT_TRUE(controller->isShown()) << "switching the window kind keeps it shown";
    clickElsewhere();
    EXPECT_TRUE(controller->isShown());

    postSettingsVisibility({{"visible", false}});
    EXPECT_EQ(controller->behavior(), PopoverBehavior::transient);
    clickElsewhere();
    EXPECT_FALSE(controller->isShown());
}

TEST_F(PopoverControllerTest, SettingsVisibilityWithoutABoolCountsAsHidden) {
    for (const nlohmann::json& payload :
         {nlohmann::json(nullptr), nlohmann::json::object(), nlohmann::json{{"visible", "yes"}},
          nlohmann::json{{"visible", 1}}}) {
        SCOPED_TRACE(payload.dump());
        // Each round starts from shown settings; otherwise the hidden state checked below could be
        // left over from the round before. The string "yes" and the number 1 are not converted to
        // true.
        postSettingsVisibility({{"visible", true}});
        ASSERT_EQ(controller->behavior(), PopoverBehavior::semitransient);
        postSettingsVisibility(payload);
        EXPECT_FALSE(controller->settingsIsShowing());
        EXPECT_EQ(controller->behavior(), PopoverBehavior::transient);
    }
}

TEST_F(PopoverControllerTest, ClosingResetsSettingsAndClearsTheOpenTooltip) {
    controller->toggle(std::nullopt);
    postSettingsVisibility({{"visible", true}});
    // The tooltip state is shared by the whole process, so a tip left active would outlast this
    // popover.
    TooltipState::shared().toggle("battery-health", "Health", {30, 60});
    // The content's overlay draws the tip over everything in the popover.
    const TooltipOverlay* overlay = TooltipOverlay::of(*controller->content());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), controller->content()->rect());
    EXPECT_EQ(overlay->boxText(), QStringLiteral("Health"));
    controller->close();
    EXPECT_FALSE(controller->isShown());
    EXPECT_FALSE(controller->settingsIsShowing());
    EXPECT_EQ(controller->behavior(), PopoverBehavior::transient);
    EXPECT_EQ(TooltipState::shared().activeID.get(), std::nullopt);
}

TEST_F(PopoverControllerTest, KeyboardScrollsOnlyWhileShown) {
    controller->toggle(std::nullopt);
    ASSERT_NE(controller->keyboardScrollHandler(), nullptr);
    EXPECT_TRUE(controller->keyboardScrollHandler()->isAttached());
    auto* area = controller->content()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // The range is set by hand, so End has a known target whether or not the content overflows its
    // area.
    area->verticalScrollBar()->setRange(0, 500);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    // The key goes to the content, not to the scroll area, so it scrolls just when the handler
    // picks it up from there.
    QCoreApplication::sendEvent(controller->content(), &end);
    EXPECT_EQ(area->verticalScrollBar()->value(), 500);

    controller->close();
    EXPECT_EQ(controller->keyboardScrollHandler(), nullptr);
}

TEST(PopoverPlacementTest, HangsUnderTheItemInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(340, 400);
    struct Case {
        const char* name;
        std::optional<QRect> anchor;
        QPoint topLeft;
    };
    // QRect::center() of an item at 1000 that is 24 wide is 1011, so a popover 340 wide starts at
    // 841. At the right edge 1909 - 170 = 1739 would end past 1920 and is pulled back to 1580; at
    // the left 9 - 170 is negative and becomes 0. For the bottom item, 1084 + 400 runs off the
    // screen, so the popover flips above it, to 652.
    const Case cases[] = {
        {"under the item, centred", QRect(1000, 0, 24, 24), QPoint(1011 - 170, 24 + 4)},
        {"kept inside on the right", QRect(1900, 0, 20, 24), QPoint(1920 - 340, 28)},
        {"kept inside on the left", QRect(0, 0, 20, 24), QPoint(0, 28)},
        {"above an item at the bottom", QRect(1000, 1056, 24, 24), QPoint(841, 1056 - 4 - 400)},
        {"top-right corner without an item", std::nullopt, QPoint(1920 - 8 - 340, 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopoverWindow::placement(size, c.anchor, screen), QRect(c.topLeft, size))
            << c.name;
    }
}

}  // namespace
}  // namespace pelmox
