/*
 * Drives tips with synthetic mouse events and accessibility actions and checks that the shared
 * tooltip state and the overlay agree. Triggers open and close tips through one `TooltipState`,
 * and the overlay on the same root shows the box for it. Hover delays run on a virtual clock and
 * the app tip's jobs go into plain queues, so a test decides when time passes and when work runs.
 * Motion is reduced from the start, which lets a test look at the closed state straight after
 * closing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>

#include <QAccessible>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QTest>

#include "Platform/Concurrency/VirtualClock.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

const QString healthTip =
    QStringLiteral("How much capacity your battery has compared to when it was new.");

// A 340 × 300 root with its overlay, a tip on a label near the left edge and a button.
class TooltipOverlayTest : public ::testing::Test {
  protected:
    // The application comes first because Qt needs one before a widget is built. The appearance
    // and the motion setting are in place before the overlay and the tip are made, and the root is
    // shown last, with its children already placed.
    void SetUp() override {
        test::qtApplication();
        root = std::make_unique<QWidget>();
        root->resize(340, 300);
        root->setPalette(paletteFor(Appearance::light));
        environment = new HostEnvironment(*root);
        environment->setReduceMotion(true);
        trigger = label("Health", QRect(16, 100, 60, 20));
        button = new QPushButton(QStringLiteral("Act"), root.get());
        button->setGeometry(200, 200, 100, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
        overlay = new TooltipOverlay(*root, state);
        tip = infoTip(*trigger, healthTip, {&state, schedule()});
        // The root counts as shown, so `isVisible()` works on its children, but no window appears
        // on the display.
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->show();
        test::processPostedEvents();
    }

    TokenLabel* label(const char* text, QRect geometry) {
        auto* made = new TokenLabel(SystemColors::primary(), root.get());
        made->setText(QString::fromLatin1(text));
        made->setGeometry(geometry);
        return made;
    }

    // Hands the tip's delayed action to `clock`, so a hover tip opens during `advance` and no test
    // has to wait in real time.
    InfoTipTrigger::Scheduler schedule() {
        return [this](auto delay, std::function<void()> action) {
            clock.callAfter(delay, std::move(action));
        };
    }

    // Sends the enter or leave event straight to the widget, so the result doesn't depend on where
    // the real pointer is.
    static void hover(QWidget& widget, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
            QCoreApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&widget, &leave);
        }
    }

    static void click(QWidget& widget) {
        QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
    }

    // Declared first: outlive the widgets.
    TooltipState state;
    VirtualClock clock;
    // Members are destroyed in reverse order, so the root goes before the clock and the state its
    // tips use. It takes the label and the button with it as their parent; the raw pointers below
    // own nothing.
    std::unique_ptr<QWidget> root;
    HostEnvironment* environment = nullptr;
    TokenLabel* trigger = nullptr;
    QPushButton* button = nullptr;
    TooltipOverlay* overlay = nullptr;
    InfoTip* tip = nullptr;
    int buttonClicks = 0;
};

TEST_F(TooltipOverlayTest, HoverOpensAfterTheDelayAndLeavingCloses) {
    hover(*trigger, true);
    // The two steps bracket the delay: still closed after 500 ms, open by 700 ms.
    clock.advance(500ms);
    EXPECT_FALSE(overlay->boxRect());
    clock.advance(200ms);
    ASSERT_TRUE(overlay->boxRect());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->boxText(), healthTip);
    // Anchored at the label's top centre (46, 100): kept 10 points inside the left edge and
    // centred 14 points above the label.
    const QRect box = *overlay->boxRect();
    // Centred on x = 46, a box 220 wide would start at 46 − 110 = −64, so the edge rule moves it
    // to 10. Vertically nothing is in the way: 100 − 14 = 86.
    EXPECT_EQ(box.left(), 10);
    EXPECT_EQ(box.width(), 220);
    EXPECT_NEAR(box.center().y(), 86, 1);
    EXPECT_GT(box.height(), 30) << "the text wraps within 204 points";

    hover(*trigger, false);
    EXPECT_FALSE(state.isOpen());
    EXPECT_FALSE(overlay->boxRect());
    EXPECT_FALSE(overlay->isVisible());
}

// While a tip is open, a click anywhere in the root is spent on closing it and must not reach the
// widget below; the next click works as usual again.
TEST_F(TooltipOverlayTest, TheClickLayerSwallowsExactlyOneClick) {
    click(*trigger);
    ASSERT_TRUE(tip->model().isOpen());
    EXPECT_TRUE(overlay->boxRect());

    click(*button);
    EXPECT_EQ(buttonClicks, 0) << "the first click only closes the tip";
    EXPECT_FALSE(state.isOpen());
    click(*button);
    EXPECT_EQ(buttonClicks, 1);

    // A click on the trigger while its own tip is open lands on the click layer too.
    click(*trigger);
    ASSERT_TRUE(state.isOpen());
    // If this click reached the trigger as well, the tip would close and open again at once. The
    // third click then shows that the trigger still works.
    click(*trigger);
    EXPECT_FALSE(state.isOpen());
    click(*trigger);
    EXPECT_TRUE(state.isOpen());
}

// A tip left where it opened while its trigger moves away ends up over other text: it closes
// when its trigger moves within the root, the trigger itself or any widget holding it (a list
// that scrolls), and opens again where the trigger now is. Other widgets moving leave it open.
TEST_F(TooltipOverlayTest, AnOpenTipClosesWhenItsTriggerMovesAndFollowsTheRootsSize) {
    click(*trigger);
    ASSERT_TRUE(state.isOpen());
    button->move(200, 240);
    EXPECT_TRUE(state.isOpen()) << "another widget moved";
    trigger->move(16, 200);  // scrolled
    EXPECT_FALSE(state.isOpen());
    click(*trigger);
    // The anchor is taken afresh on opening: the label's top is now 200, and 200 − 14 = 186.
    EXPECT_NEAR(overlay->boxRect()->center().y(), 186, 1);

    root->resize(500, 400);
    // The overlay has to cover the whole root at its new size, or clicks in the added area would
    // miss the click layer.
    EXPECT_EQ(overlay->geometry(), root->rect());
    EXPECT_TRUE(state.isOpen()) << "the root grew; the trigger stayed where it was";
}

TEST_F(TooltipOverlayTest, AnOpenTipClosesWhenTheListHoldingItsTriggerScrolls) {
    auto* list = new QWidget(root.get());
    list->setGeometry(0, 150, 340, 400);
    auto* row = label("Voltage", QRect(16, 10, 60, 20));
    // `setParent` puts the row at (0, 0) of its new parent and leaves it hidden, so the geometry
    // is set again and the row is shown below.
    row->setParent(list);
    row->setGeometry(16, 10, 60, 20);
    infoTip(*row, QStringLiteral("The battery's electrical pressure."), {&state, schedule()});
    list->show();
    row->show();
    test::processPostedEvents();
    click(*row);
    ASSERT_TRUE(state.isOpen());
    // The row keeps its place within the list; just the list moves. In the root the row goes from
    // y = 160 to 130, so watching the trigger's own moves would not be enough.
    list->move(0, 120);
    EXPECT_FALSE(state.isOpen());
}

TEST_F(TooltipOverlayTest, TriggersGetThePointingHandAndTheEmptyTextChangesNothing) {
    EXPECT_EQ(trigger->cursor().shape(), Qt::PointingHandCursor);
    TokenLabel* plain = label("Cycles", QRect(16, 140, 60, 20));
    // An empty text yields a null tip and leaves the widget as it was, with no attachment, hand
    // cursor or button role. Callers have to expect the null.
    EXPECT_EQ(infoTip(*plain, QString(), {&state, schedule()}), nullptr);
    EXPECT_EQ(TipAttachment::of(*plain), nullptr);
    EXPECT_EQ(plain->cursor().shape(), Qt::ArrowCursor);
    click(*plain);
    EXPECT_FALSE(state.isOpen());
    EXPECT_NE(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::Button);
}

TEST_F(TooltipOverlayTest, TriggersAreButtonsWithTheTipAsHintAndAShowTipAction) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(trigger);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Health"));
    EXPECT_EQ(accessible->text(QAccessible::Description), healthTip);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Show tip")));
    // The action bypasses the pointer and so the click layer too. The second call therefore has to
    // close the tip through the trigger's own toggle.
    actions->doAction(QStringLiteral("Show tip"));
    EXPECT_TRUE(tip->model().isOpen());
    actions->doAction(QStringLiteral("Show tip"));
    EXPECT_FALSE(state.isOpen()) << "the action always toggles";
}

// How the tip was opened decides what happens when its trigger goes away: one opened by hover
// closes with it, one opened by a click stays.
TEST_F(TooltipOverlayTest, ARemovedTriggerClosesItsHoverTipButNotItsClickTip) {
    hover(*trigger, true);
    clock.advance(700ms);
    ASSERT_TRUE(state.isOpen());
    // `trigger` dangles from here on, so the second half works with a new label.
    delete trigger;
    EXPECT_FALSE(state.isOpen());

    TokenLabel* other = label("Cycles", QRect(16, 140, 60, 20));
    infoTip(*other, QStringLiteral("Cycles tip"), {&state, schedule()});
    click(*other);
    other->hide();
    EXPECT_TRUE(state.isOpen());
    EXPECT_EQ(overlay->boxText(), QStringLiteral("Cycles tip"));
}

TEST_F(TooltipOverlayTest, TheBoxFadesUnlessMotionIsReduced) {
    // SetUp turned motion off, so it has to come back before the click that creates the box.
    environment->setReduceMotion(false);
    click(*trigger);
    // The box itself has no accessor, so it is reached as the parent of its named text label. The
    // opacity effect on it is what the fade works through.
    QWidget* box = overlay->findChild<TokenLabel*>(QStringLiteral("TooltipText"))->parentWidget();
    EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(box->graphicsEffect()), nullptr);
    // The closed tip's box fades out while no tip is open.
    state.dismissAll();
    // `boxRect()` speaks for an open tip, so it is empty at once, while the overlay stays visible
    // until the fade is over.
    EXPECT_FALSE(overlay->boxRect());
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(TooltipOverlayTest, AppTipShowsResolvingThenTheDescription) {
    // Both hops of the lookup are caught here and run by hand, which makes the state between them
    // visible.
    std::deque<std::function<void()>> background;
    std::deque<std::function<void()>> main;
    QWidget* row = new QWidget(root.get());
    row->setGeometry(16, 240, 300, 24);
    row->show();
    const auto describe = [](std::string_view name) {
        return std::string(name) + "\nID  com.example.app";
    };
    AppInfoTip::Options options{&state, [&](auto work) { background.push_back(work); },
                                [&](auto work) { main.push_back(work); }};
    // This name gets no tip and leaves the row untouched, so the same row can take the Safari tip
    // next.
    EXPECT_EQ(appInfoTip(*row, "Other", describe, options), nullptr);
    EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);
    ASSERT_NE(appInfoTip(*row, "Safari", describe, options), nullptr);
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description),
              QStringLiteral("Show where this app is located"));

    click(*row);
    EXPECT_EQ(overlay->boxText(), QStringLiteral("Resolving\u2026"));
    // A row tip is anchored at the row's corner, unlike a label tip, which uses the top centre: 16
    // + 60 / 2 = 46 for the label in SetUp.
    EXPECT_EQ(state.anchor.get(), (CanvasPoint{16, 240})) << "the row's top-left corner";
    ASSERT_EQ(background.size(), 1u);
    // The background job passes its result on as one job for the main queue. Running that second
    // job replaces the placeholder in the box, which is still open.
    background.front()();
    ASSERT_EQ(main.size(), 1u);
    main.front()();
    EXPECT_EQ(overlay->boxText(), QStringLiteral("Safari\nID  com.example.app"));
}

}  // namespace
}  // namespace pelmox
