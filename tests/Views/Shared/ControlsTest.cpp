/*
 * Sends key and mouse events to small controls (a time scale selector, a keyboard scroll handler,
 * a row of footer buttons and a sessions list) and checks what they write, move, call or show. The
 * selector works through a getter and a setter, so a test can back it with the settings or with a
 * local variable and read the value after each event. Windows that are shown stay off the display
 * but have real geometry, and posted events are processed after each show or resize so that the
 * layout has settled.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "Support/QtTestApplication.h"
#include "ViewModels/Popover/SessionsPresenter.h"
#include "Views/Shared/SessionsView.h"
#include "Views/Shared/FooterButtons.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/KeyboardScrollHandler.h"
#include "Views/Shared/SettingsFixture.h"
#include "Views/Shared/TimeScaleSelector.h"

namespace pelmox {
namespace {

using Scale = HistoryTimeScale;

class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::qtApplication(); }

    // Shown off screen at `width`, as a layout would give it.
    static void showAt(QWidget& widget, int width) {
        // Has to be set before show(), which would otherwise put the widget on the display.
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.resize(width, widget.sizeHint().height());
        widget.show();
        test::processPostedEvents();
    }
};

TEST_F(ControlsTest, ArrowKeysStepTheScaleAndTheChoiceIsSavedAndSurvivesAReload) {
    test::SettingsFixture fixture;
    // Starts on the second scale, so the first Left reaches the start of the row and the second
    // has nowhere to go.
    fixture.settings.settings.modify([](PelmoxSettings& s) { s.historyTimeScale = Scale::oneHour; });
    TimeScaleSelector selector(TimeScaleSelector::settingsBinding(fixture.settings));
    showAt(selector, selector.sizeHint().width());
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Scale expected;
    };
    // The steps build on each other: the scale expected from one is where the next begins, so
    // their order matters. Shift makes no difference to a step.
    const Step steps[] = {
        {Qt::Key_Left, Qt::NoModifier, Scale::tenMinutes},
        {Qt::Key_Left, Qt::NoModifier, Scale::tenMinutes},  // held at the first
        {Qt::Key_Right, Qt::NoModifier, Scale::oneHour},
        {Qt::Key_Right, Qt::ShiftModifier, Scale::twelveHours},
        {Qt::Key_Right, Qt::NoModifier, Scale::today},
        {Qt::Key_Right, Qt::NoModifier, Scale::sevenDays},
        {Qt::Key_Right, Qt::NoModifier, Scale::thirtyDays},
        {Qt::Key_Right, Qt::NoModifier, Scale::thirtyDays},  // held at the last
    };
    for (const auto& step : steps) {
        QKeyEvent press(QEvent::KeyPress, step.key, step.modifiers);
        // An event starts out accepted. Clearing the flag first means that a true isAccepted()
        // afterwards can come only from the handling of the key.
        press.ignore();
        QCoreApplication::sendEvent(&selector, &press);
        EXPECT_TRUE(press.isAccepted()) << "arrow keys never reach the views above";
        EXPECT_EQ(fixture.settings.settings.get().historyTimeScale, step.expected);
    }
    // Each pill shows whether it is the chosen one.
    for (const TimeScalePill* pill : selector.pills()) {
        EXPECT_EQ(pill->isSelected(), pill->scale() == Scale::thirtyDays);
    }
    // Saved with the record at once (a new start opens the charts on the shortest window again).
    UserDefaults reread(fixture.defaults.file());
    // The second UserDefaults reads the same file afresh, so the choice must have reached the file
    // and not just the first object's memory. The record holds the scale as its text, "30d".
    const auto stored = nlohmann::json::parse(*reread.string(SettingsManager::key));
    EXPECT_EQ(stored.at("historyTimeScale"), "30d");
}

TEST_F(ControlsTest, ClickingTheChosenPillWritesItAgain) {
    Scale value = Scale::today;
    int writes = 0;
    TimeScaleSelector selector({[&] { return value; }, [&](Scale scale) {
                                    value = scale;
                                    ++writes;
                                }});
    showAt(selector, selector.sizeHint().width());
    // The pills stand in the order of the scales, shortest first, so index 3 is today and index 4
    // is seven days.
    TimeScalePill* today = selector.pills()[3];
    QTest::mouseClick(today, Qt::LeftButton);
    // The value was today already, so only the count can show that the setter was called.
    EXPECT_EQ(writes, 1);
    QTest::mouseClick(selector.pills()[4], Qt::LeftButton);
    EXPECT_EQ(value, Scale::sevenDays);
    EXPECT_TRUE(selector.pills()[4]->isSelected());
    EXPECT_FALSE(today->isSelected());
    // The chosen pill is set apart by its weight too, and the one left behind has to go back to
    // normal.
    EXPECT_EQ(selector.pills()[4]->font().weight(), QFont::DemiBold);
    EXPECT_EQ(today->font().weight(), QFont::Normal);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&selector);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Time scale"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("7d"));
    QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(selector.pills()[4]);
    EXPECT_EQ(pill->role(), QAccessible::Button);
    EXPECT_TRUE(pill->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(today)->state().selected);
}

TEST_F(ControlsTest, PillsWhenTheyFitElseAMenu) {
    // Declared before the window, so it outlives the selector, whose getter and setter hold a
    // reference to it.
    Scale value = Scale::today;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* selector = new TimeScaleSelector({[&] { return value; }, [&](Scale s) { value = s; }});
    // With an alignment the layout does not stretch the selector: it gets the width of its size
    // hint when there is room and the window's width when there is less.
    layout->addWidget(selector, 0, Qt::AlignHCenter);
    const int pillWidth = selector->sizeHint().width();
    showAt(window, pillWidth);
    EXPECT_TRUE(selector->showsPills());
    EXPECT_FALSE(selector->menuButton().isVisible());

    // A layout keeps its window from shrinking below the minimum of its contents, so this resize
    // also relies on the selector having a minimum width smaller than its pill row.
    window.resize(pillWidth - 1, window.height());
    test::processPostedEvents();
    EXPECT_FALSE(selector->showsPills()) << "one point short of the pill row";
    EXPECT_TRUE(selector->menuButton().isVisible());
    EXPECT_EQ(selector->menuButton().text(), QStringLiteral("24h"));
    EXPECT_EQ(selector->menuButton().font().weight(), QFont::DemiBold);
    ASSERT_EQ(selector->menu().actions().size(), 6);
    // Chooses from the menu without opening it. The actions follow the same order as the pills, so
    // index 4 is seven days here as well.
    selector->menu().actions()[4]->trigger();
    EXPECT_EQ(value, Scale::sevenDays);
    EXPECT_EQ(selector->menuButton().text(), QStringLiteral("7d"));

    window.resize(pillWidth + 40, window.height());
    test::processPostedEvents();
    EXPECT_TRUE(selector->showsPills());
    // The choice was made in the menu while the pills were hidden; the row has to show it when it
    // comes back.
    EXPECT_TRUE(selector->pills()[4]->isSelected());
}

// Too narrow for the pill row, the menu stands centred in the selector's width, where the row
// would have been, not at its left.
TEST_F(ControlsTest, TheMenuStandsCentred) {
    Scale value = Scale::tenMinutes;
    TimeScaleSelector selector({[&] { return value; }, [&](Scale s) { value = s; }});
    // Sixty points short of the pill row, which forces the menu.
    showAt(selector, selector.sizeHint().width() - 60);
    ASSERT_FALSE(selector.showsPills());
    const QRect button = selector.menuButton().geometry();
    // QRect::center() gives whole points, and an odd difference between the two widths cannot be
    // split evenly, so the centres may be one point apart.
    EXPECT_LE(std::abs(button.center().x() - selector.rect().center().x()), 1);
}

// The keyboard's ring goes round the pill row, clear of the chosen pill's accent fill on every
// side, so it shows whichever pill is chosen; a host that frames the selector as one of its
// controls rings the whole control, as it rings the others.
TEST_F(ControlsTest, TheFocusRingStandsClearOfTheChosenPill) {
    for (const Scale chosen : TimeScaleSelector::selectableScales) {
        SCOPED_TRACE(std::string(displayLabel(chosen)));
        Scale value = chosen;
        TimeScaleSelector selector({[&] { return value; }, [&](Scale s) { value = s; }});
        // The 30 extra points make the control wider than its pill row, so a ring round the row
        // and a ring round the whole control are different rectangles.
        showAt(selector, selector.sizeHint().width() + 30);
        ASSERT_TRUE(selector.showsPills());
        // Inside the ring's stroke, with a point of background to spare.
        const QRectF inside = selector.focusRingRect().adjusted(focusRingWidth + 1, focusRingWidth + 1,
                                                                -focusRingWidth - 1, -focusRingWidth - 1);
        // The whole rectangle of each pill has to fit, on all four sides, and this is repeated for
        // each scale as the chosen one.
        for (const TimeScalePill* pill : selector.pills()) {
            EXPECT_TRUE(inside.contains(QRectF(pill->geometry()))) << pill->text().toStdString();
        }
    }
    Scale value = Scale::today;
    TimeScaleSelector framed({[&] { return value; }, [&](Scale s) { value = s; }});
    framed.setFocusRing({.width = 1.5, .opacity = 0.8, .inset = 1, .cornerRadius = 6},
                        TimeScaleSelector::RingAround::wholeControl);
    showAt(framed, framed.sizeHint().width() + 30);
    // Here the ring takes in the 30 spare points as well, unlike the ring round the row above.
    EXPECT_EQ(framed.focusRingRect(), QRectF(framed.rect()));
}

// A window whose content scrolls: a 200-point viewport over 1000 points, below a text field.
struct ScrollingWindow {
    // Owns the widgets the pointers below refer to: they are its children and are deleted with it.
    QWidget window;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    QScrollArea* area = nullptr;

    ScrollingWindow() {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        button = new QPushButton(QStringLiteral("Elsewhere"), &window);
        layout->addWidget(button);
        area = new QScrollArea(&window);
        // Not focusable: it would scroll itself by its own steps.
        area->setFocusPolicy(Qt::NoFocus);
        // Without a frame or a horizontal bar the viewport keeps the full 200 points of the area's
        // height. The last position is then 1000 - 200 = 800, which the expected numbers in the
        // tests are built on.
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* document = new QWidget;
        document->setFixedSize(200, 1000);
        area->setWidget(document);
        area->setFixedHeight(200);
        layout->addWidget(area);
        // A second scroll area later in the tree is never the one moved.
        layout->addWidget(new QScrollArea(&window));
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        test::processPostedEvents();
    }
    int position() const { return area->verticalScrollBar()->value(); }
    void setPosition(int y) { area->verticalScrollBar()->setValue(y); }
};

TEST_F(ControlsTest, KeysMoveTheFirstScrollArea) {
    ScrollingWindow content;
    KeyboardScrollHandler handler(content.window, KeyboardScrollHandler::ActiveScope{[] { return true; }});
    handler.attach();
    // Attached twice on purpose: if that made each key count twice, one Down from 0 would end at
    // 80 instead of 40.
    handler.attach();
    ASSERT_EQ(KeyboardScrollHandler::firstScrollArea(content.window), content.area);
    ASSERT_EQ(content.area->verticalScrollBar()->maximum(), 800);
    ASSERT_EQ(content.area->viewport()->height(), 200);
    struct Case {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    };
    // An arrow moves 40 points and a page is the viewport less one such step, 160. Results are
    // held within 0 and 800: Up from 10 would give -30 and stops at 0, Down from 780 would give
    // 820 and stops at 800.
    const Case cases[] = {
        {0, Qt::Key_Down, Qt::NoModifier, 40},
        {100, Qt::Key_Up, Qt::NoModifier, 60},
        {10, Qt::Key_Up, Qt::NoModifier, 0},
        {780, Qt::Key_Down, Qt::NoModifier, 800},  // the end exactly
        {0, Qt::Key_PageDown, Qt::NoModifier, 160},  // 200 - 40
        {500, Qt::Key_PageUp, Qt::NoModifier, 340},
        {300, Qt::Key_Home, Qt::NoModifier, 0},
        {300, Qt::Key_End, Qt::NoModifier, 800},
        {100, Qt::Key_Up, Qt::ControlModifier, 60},  // modifiers change nothing
        {100, Qt::Key_Down, Qt::ShiftModifier, 140},
        {100, Qt::Key_Space, Qt::NoModifier, 100},  // not a scrolling key here
        {100, Qt::Key_Left, Qt::NoModifier, 100},
    };
    // The focus goes to a button because keys are left alone while a text field is being edited.
    content.button->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        // Set afresh for each case, so no case depends on the one before.
        content.setPosition(c.from);
        QTest::keyClick(content.button, c.key, c.modifiers);
        EXPECT_EQ(content.position(), c.to);
    }
}

TEST_F(ControlsTest, NothingScrollsWhileATextFieldIsEditedOrOutsideTheScope) {
    ScrollingWindow content;
    bool active = true;
    KeyboardScrollHandler handler(content.window,
                                  KeyboardScrollHandler::ActiveScope{[&] { return active; }});
    handler.attach();
    // A widget holds the keyboard focus only while its window is active, so the window is made
    // active before the field is focused.
    QApplication::setActiveWindow(&content.window);
    content.field->setFocus();
    content.setPosition(100);
    QTest::keyClick(content.field, Qt::Key_Down);
    QTest::keyClick(content.field, Qt::Key_End);
    EXPECT_EQ(content.position(), 100);
    content.button->setFocus();
    QTest::keyClick(content.button, Qt::Key_Down);
    // The same key now moves the content, 100 + 40 = 140, so it was the field that held it back
    // before.
    EXPECT_EQ(content.position(), 140);
    // The scope's function is asked again when a key arrives, so changing the variable is enough
    // to stop the scrolling while the handler stays attached.
    active = false;
    QTest::keyClick(content.button, Qt::Key_Down);
    EXPECT_EQ(content.position(), 140);
    // Detached before the scope becomes active again, so only the detaching can explain that the
    // position stays at 140.
    handler.detach();
    active = true;
    QTest::keyClick(content.button, Qt::Key_Down);
    EXPECT_EQ(content.position(), 140);

    // The window scope takes the keys of its own window only.
    QWidget other;
    // The first handler still exists but is detached, so a move seen from here on is the work of
    // this one.
    KeyboardScrollHandler byWindow(content.window, KeyboardScrollHandler::WindowScope{&content.window});
    byWindow.attach();
    // Delivers the key straight to the given widget, whatever has the focus, which lets the test
    // aim at a window that was never shown.
    const auto press = [](QWidget& target) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &down);
    };
    press(other);
    EXPECT_EQ(content.position(), 140);
    content.button->setFocus();
    press(*content.button);
    // One step from 140: the button lies in the scoped window, so its key counts.
    EXPECT_EQ(content.position(), 180);
}

TEST_F(ControlsTest, FooterButtonsActByClickAndShortcut) {
    int settings = 0;
    int dashboard = 0;
    int quit = 0;
    QWidget window;
    // The application's Settings command already answers Ctrl+, here.
    QAction command;
    // If the footer claimed Ctrl+, as well, Qt would find the shortcut ambiguous and trigger
    // neither owner.
    command.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    int commands = 0;
    QObject::connect(&command, &QAction::triggered, [&] { ++commands; });
    window.addAction(&command);
    auto* layout = new QVBoxLayout(&window);
    auto* footer = new FooterButtons({[&] { ++settings; }, [&] { ++dashboard; }, [&] { ++quit; }},
                                     &window);
    layout->addWidget(footer);
    showAt(window, 340);
    // Shortcuts of a window match only while that window is active, so without this the key
    // presses below would do nothing.
    QApplication::setActiveWindow(&window);

    FooterButton& quitButton = footer->quitButton();
    // A click anywhere on the plate, also beside the label.
    QTest::mouseClick(&quitButton, Qt::LeftButton, {}, QPoint(3, quitButton.height() / 2));
    QTest::mouseClick(&footer->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quitButton.cursor().shape(), Qt::PointingHandCursor);

    // QTest offers a key to the shortcuts first, so the footer answers although the press is aimed
    // at the window and not at a button.
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(dashboard, 1);
    // One from the click on the plate and one from Ctrl+Q.
    EXPECT_EQ(quit, 2);
    EXPECT_EQ(commands, 1) << "one command on Ctrl+, not two ambiguous ones";

    // Equal widths; read by what they do.
    EXPECT_NEAR(footer->settingsButton().width(), footer->dashboardButton().width(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&quitButton)->text(QAccessible::Name),
              QStringLiteral("Quit Pelmox"));
    EXPECT_EQ(footer->dashboardButton().accessibleName(), QStringLiteral("Open Dashboard"));
    EXPECT_EQ(footer->dashboardButton().toolTip(), QStringLiteral("Open the dashboard window"));
}

TEST_F(ControlsTest, SessionsListShowsThreeRowsWithTipsOrThePlaceholder) {
    // The view is never shown: setSessions() alone has to build the rows or the placeholder.
    SessionsView view;
    view.setSessions({});
    EXPECT_TRUE(view.rows().empty());
    auto* placeholder = view.findChild<QLabel*>(QStringLiteral("SessionsPlaceholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QString::fromUtf8(SessionsPresenter::placeholder.data()));

    std::vector<SessionRecord> five(5);
    // The mode decides the opening words of each row's accessible name, checked below.
    for (auto& record : five) record.mode = PowerSessionMode::charging;
    view.setSessions(five);
    // No events are processed after setSessions(), and a child that merely waits for a deferred
    // deletion would still be found, so the placeholder has to leave the tree at once.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("SessionsPlaceholder")), nullptr);
    // Five records go in and three rows come out: the list is cut by the view, not by its caller.
    ASSERT_EQ(view.rows().size(), 3u);
    for (QWidget* row : view.rows()) {
        // Looks the tip up from the row widget itself, so each row needs its own attachment; one
        // on the list as a whole would not be found.
        const TipAttachment* tip = TipAttachment::of(*row);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->accessibilityHint(), QString::fromUtf8(SessionsPresenter::rowTip.data()));
        EXPECT_TRUE(row->accessibleName().startsWith(QStringLiteral("Charging session, ")));
    }
}

}  // namespace
}  // namespace pelmox
