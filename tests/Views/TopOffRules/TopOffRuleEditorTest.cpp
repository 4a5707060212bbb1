// The settings' rule editor and the card's two rule popovers over one stored list: caps, order,
// removal, the sheets opened from them, and the popovers' counters and place lines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Support/QtTestApplication.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TopOffRules/CalendarRuleSheet.h"
#include "Views/Shared/TopOffRules/GeofenceRuleSheet.h"
#include "Views/Shared/TopOffRules/SmartTopOffRuleEditor.h"
#include "Views/Shared/TopOffRules/TopOffRulesPopover.h"

namespace pelmox {
namespace {

using Kind = TopOffRule::Kind;

// Each call draws a fresh id, so a rule that is compared with the stored list later is kept in a
// variable and not made a second time.
TopOffRule calendar(const char* title, std::int64_t lead = 30) {
    return TopOffRule::Calendar{UUID::random(), title, lead};
}

// The defaults are valid coordinates and a valid radius, for tests in which just the label or the
// kind matters.
TopOffRule place(const char* label, double latitude = 1, double longitude = 2, double radius = 100) {
    return TopOffRule::Geofence{UUID::random(), latitude, longitude, radius, label};
}

// One vector plays the stored settings. The views read it, replace it as a whole and hear of
// changes through `changed`, so a test can check both the content and the number of writes.
class TopOffRuleEditorTest : public ::testing::Test {
protected:
    TopOffRuleEditorTest() { test::qtApplication(); }

    // The stored list, counting whole-list writes.
    TopOffRuleList list(std::vector<TopOffRule> rules) {
        // Replaces the one list of the fixture without emitting `changed`. A view made from an
        // earlier call shares this vector but isn't told, so finish its checks before calling this
        // again.
        stored = std::move(rules);
        TopOffRuleList made;
        made.read = [this] { return stored; };
        made.write = [this](std::vector<TopOffRule> rules) {
            // The new list is in place before the signal goes out, because a slot that reads the
            // list in response must see the new content.
            stored = std::move(rules);
            ++writes;
            changed.emit();
        };
        made.observe = [this](std::function<void()> slot) { return changed.connect(std::move(slot)); };
        return made;
    }
    // The opener is null because no test here follows the link to the location settings. The clock
    // and queue are new on each call and not kept, so a test can't advance them.
    RuleSheetEnvironment environment() {
        return {nullptr, std::make_shared<VirtualClock>(), std::make_shared<PumpedMainQueue>()};
    }
    template <typename W>
    void show(W& widget) {
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.show();
    }

    // These outlive the views, which are locals of the test bodies and whose list functions refer
    // back to the fixture.
    std::vector<TopOffRule> stored;
    int writes = 0;
    Signal<> changed;
};

TEST_F(TopOffRuleEditorTest, EditorCapsEachKindAndRemovingReopensAtOnce) {
    const TopOffRule a = calendar("A"), b = calendar("B"), c = calendar("C"), home = place("Home");
    SmartTopOffRuleEditor empty(list({}), environment());
    show(empty);
    EXPECT_FALSE(empty.emptyHint().isHidden());
    EXPECT_EQ(empty.emptyHint().text(),
              QStringLiteral("No rules — Pelmox will only top up when you press the button on the dashboard card."));
    EXPECT_TRUE(empty.addCalendarButton().isEnabled());
    EXPECT_TRUE(empty.addGeofenceButton().isEnabled());
    EXPECT_EQ(empty.addCalendarButton().toolTip(),
              QStringLiteral("Trigger top-up before a calendar event whose title matches."));

    // Three calendar rules and one place put both kinds at their cap, with the place in between so
    // that a removal has an order to keep.
    SmartTopOffRuleEditor editor(list({a, home, b, c}), environment());
    show(editor);
    EXPECT_TRUE(editor.emptyHint().isHidden());
    EXPECT_FALSE(editor.addCalendarButton().isEnabled());
    EXPECT_EQ(editor.addCalendarButton().toolTip(), QStringLiteral("Maximum of 3 calendar rules in v1."));
    EXPECT_FALSE(editor.addGeofenceButton().isEnabled());
    EXPECT_EQ(editor.addGeofenceButton().toolTip(), QStringLiteral("Maximum of 1 geofence rule in v1."));
    editor.presentCalendarSheet();  // a path around the disabled button adds nothing either
    EXPECT_EQ(editor.calendarSheet(), nullptr);

    // The buttons follow the stored order a, home, b, c, which makes index 1 the place and index 2
    // B.
    auto removes = editor.removeButtons();
    ASSERT_EQ(removes.size(), 4u);
    EXPECT_EQ(removes[1]->accessibleName(), QStringLiteral("Remove rule Geofence: Home"));
    EXPECT_EQ(removes[1]->toolTip(), QStringLiteral("Remove rule"));
    removes[2]->click();  // B
    test::processPostedEvents();
    // Just B is gone and the rest keep their order, in a single write. With two of three calendar
    // rules left that button opens again, while the place is still one of one.
    EXPECT_EQ(stored, (std::vector<TopOffRule>{a, home, c}));
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(editor.addCalendarButton().isEnabled());
    EXPECT_EQ(editor.addCalendarButton().toolTip(),
              QStringLiteral("Trigger top-up before a calendar event whose title matches."));
    EXPECT_FALSE(editor.addGeofenceButton().isEnabled());
}

TEST_F(TopOffRuleEditorTest, EditorSheetsAppendLastOrWriteNothing) {
    const TopOffRule home = place("Home");
    SmartTopOffRuleEditor editor(list({home}), environment());
    show(editor);

    editor.addCalendarButton().click();
    CalendarRuleSheet* sheet = editor.calendarSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->titleField().setText(QStringLiteral("  Flight "));
    QTest::keyClick(&sheet->titleField(), Qt::Key_Return);
    test::processPostedEvents();
    // The accepted sheet is gone once posted events have run, so the old `sheet` pointer must not
    // be used again; it is fetched anew below.
    EXPECT_EQ(editor.calendarSheet(), nullptr);
    ASSERT_EQ(stored.size(), 2u);
    // The new rule goes behind the existing ones whatever its kind, so the place stays first.
    EXPECT_EQ(stored[0], home);
    EXPECT_EQ(stored[1].displayLabel(), "Calendar: \"Flight\" \u2014 30 min before");
    EXPECT_EQ(writes, 1);

    // Cancel with a title asks; Discard closes without a write. The window's close asks too.
    editor.addCalendarButton().click();
    sheet = editor.calendarSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->titleField().setText(QStringLiteral("Demo"));
    // With a title typed, closing the window must not take the sheet down: it raises the alert,
    // and the editor still holds the sheet until Discard is clicked.
    sheet->window()->close();
    ASSERT_NE(sheet->discardAlert(), nullptr);
    EXPECT_NE(editor.calendarSheet(), nullptr);
    for (QAbstractButton* button : sheet->discardAlert()->buttons()) {
        if (button->text() == QStringLiteral("Discard")) button->click();
    }
    test::processPostedEvents();
    EXPECT_EQ(editor.calendarSheet(), nullptr);
    EXPECT_EQ(writes, 1);

    // A fresh sheet every time, and Escape on an empty one closes it at once.
    editor.removeButtons()[0]->click();  // the place, so its button comes back
    test::processPostedEvents();
    ASSERT_TRUE(editor.addGeofenceButton().isEnabled());
    editor.addGeofenceButton().click();
    GeofenceRuleSheet* placeSheet = editor.geofenceSheet();
    ASSERT_NE(placeSheet, nullptr);
    EXPECT_TRUE(placeSheet->labelField().text().isEmpty());
    QTest::keyClick(&placeSheet->labelField(), Qt::Key_Escape);
    test::processPostedEvents();
    EXPECT_EQ(editor.geofenceSheet(), nullptr);
    // The first write was the added calendar rule, the second the removal of the place. Neither
    // the discarded nor the escaped sheet added one.
    EXPECT_EQ(writes, 2);
}

// A popover shows one kind out of a mixed list but writes the whole list back, so the other kind
// has to survive each write in its old position.
TEST_F(TopOffRuleEditorTest, PopoversListOnlyTheirKindAndKeepTheOtherKindOnWrite) {
    const TopOffRule g = place("Tour", 48.85837, 2.294481, 150.7);
    const TopOffRule a = calendar("A");
    int dismissed = 0;
    CalendarRulesPopover calendars(list({g, a}), [&] { ++dismissed; }, environment());
    show(calendars);
    // The counter goes by kind: two rules are stored, one of them a calendar rule.
    EXPECT_EQ(calendars.counter().text(), QStringLiteral("1 of 3"));
    EXPECT_EQ(calendars.rowTexts(), std::vector<QString>{QStringLiteral("Calendar: \"A\" — 30 min before")});
    EXPECT_EQ(calendars.addButton().toolTip(),
              QStringLiteral("Top up the battery before a calendar event whose title matches."));

    // Command-N opens the sheet in place; the new rule lands behind both kinds.
    QApplication::setActiveWindow(&calendars);
    // Qt reports the Command key as the control modifier on macOS. Shortcuts fire in the active
    // window, hence the activation just before.
    QTest::keyClick(&calendars, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(calendars.isAdding());
    EXPECT_TRUE(calendars.sheet()->isVisible());
    EXPECT_EQ(calendars.sheet()->size(), QSize(400, 360));
    // `sheet()` is not typed by kind, so the cast also checks that this popover opened the
    // calendar sheet.
    auto* sheet = dynamic_cast<CalendarRuleSheet*>(calendars.sheet());
    ASSERT_NE(sheet, nullptr);
    sheet->titleField().setText(QStringLiteral("new"));
    sheet->addButton().click();
    test::processPostedEvents();
    EXPECT_FALSE(calendars.isAdding());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], g);
    EXPECT_EQ(stored[1], a);
    EXPECT_EQ(calendars.counter().text(), QStringLiteral("2 of 3"));

    // A is row 0 here but index 1 in the stored list. Removing by row number would delete the
    // place, which the checks below would show.
    calendars.removeButtons()[0]->click();  // A
    test::processPostedEvents();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], g);
    EXPECT_EQ(stored[1].displayLabel(), "Calendar: \"new\" \u2014 30 min before");

    // Cancelling the sheet writes nothing; Escape in the list is "Done".
    const int before = writes;
    calendars.addButton().click();
    ASSERT_TRUE(calendars.isAdding());
    // Escape is pressed inside the sheet and closes just that; `dismissed` stays 0. The same key
    // on the popover's list afterwards dismisses the popover.
    QTest::keyClick(&dynamic_cast<CalendarRuleSheet*>(calendars.sheet())->titleField(), Qt::Key_Escape);
    test::processPostedEvents();
    EXPECT_FALSE(calendars.isAdding());
    EXPECT_EQ(writes, before);
    EXPECT_EQ(dismissed, 0);
    QTest::keyClick(&calendars, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(TopOffRuleEditorTest, PopoversAtTheirCapsAndThePlaceLine) {
    GeofenceRulesPopover places(list({calendar("A"), place("Tour", 48.85837, 2.294481, 150.7)}), [] {},
                                environment());
    show(places);
    EXPECT_EQ(places.counter().text(), QStringLiteral("1 of 1"));
    EXPECT_FALSE(places.addButton().isEnabled());
    EXPECT_EQ(places.addButton().toolTip(), QStringLiteral("Only one geofence rule is supported in v1."));
    // Coordinates are rounded to four decimals, 48.85837 to 48.8584 and 2.294481 to 2.2945, but
    // the radius is cut off: 150.7 shows as 150, not 151.
    EXPECT_EQ(places.rowTexts(),
              (std::vector<QString>{QStringLiteral("Geofence: Tour"), QStringLiteral("48.8584, 2.2945 · 150 m")}));
    QApplication::setActiveWindow(&places);
    // At the cap the shortcut is as dead as the button.
    QTest::keyClick(&places, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(places.isAdding());

    // A stored list may hold more rules than the cap allows. All four are still shown and can be
    // removed, and the counter says so plainly.
    CalendarRulesPopover overfull(list({calendar("A"), calendar("B"), calendar("C"), calendar("D")}), [] {},
                                  environment());
    show(overfull);
    EXPECT_EQ(overfull.counter().text(), QStringLiteral("4 of 3"));
    EXPECT_EQ(overfull.removeButtons().size(), 4u);
    EXPECT_EQ(overfull.addButton().toolTip(), QStringLiteral("Maximum of 3 calendar rules."));
    // Adding opens again below the cap, not at it: 4 to 3 keeps the button off, 3 to 2 turns it
    // on. The buttons are fetched again for the second removal because the rows have changed.
    overfull.removeButtons()[0]->click();
    test::processPostedEvents();
    EXPECT_FALSE(overfull.addButton().isEnabled()) << "3 of 3 is still at the cap";
    overfull.removeButtons()[0]->click();
    test::processPostedEvents();
    EXPECT_TRUE(overfull.addButton().isEnabled());

    // The stored list isn't empty, but it holds no calendar rule, so the empty state goes by the
    // popover's own kind.
    CalendarRulesPopover none(list({place("Home")}), [] {}, environment());
    show(none);
    EXPECT_FALSE(none.emptyState().isHidden());
    EXPECT_EQ(none.counter().text(), QStringLiteral("0 of 3"));
    EXPECT_TRUE(none.addButton().isEnabled());
}

}  // namespace
}  // namespace pelmox
