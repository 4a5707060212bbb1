// The two rule entry sheets: Add hands over one rule, Cancel and Escape ask before throwing
// typed input away, and the place sheet's message clears itself by its own text.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Support/QtTestApplication.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TopOffRules/CalendarRuleSheet.h"
#include "Views/Shared/TopOffRules/GeofenceRuleSheet.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Records each address and reports failure, which sends the sheet down the path that shows its
// message.
class RefusingUrls final : public UrlOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return false;
    }
    std::vector<std::string> opened;
};

// Clicks the alert's button whose text matches exactly and then runs posted events, so that the
// closing of the alert has taken effect before the caller's next check. If no text matches,
// nothing is clicked and the alert stays.
void answer(QMessageBox& alert, const char* button) {
    for (QAbstractButton* candidate : alert.buttons()) {
        if (candidate->text() == QString::fromUtf8(button)) candidate->click();
    }
    test::processPostedEvents();
}

// The sheets report through two callbacks, which the fixture turns into `added` and `cancels`.
// Since a sheet doesn't close itself, these two tell what it decided.
class RuleSheetsTest : public ::testing::Test {
protected:
    RuleSheetsTest() { test::qtApplication(); }

    // Keeps the sheet off the display while it still counts as visible, as the `isVisible()` check
    // needs.
    template <typename Sheet>
    void show(Sheet& sheet) {
        sheet.setAttribute(Qt::WA_DontShowOnScreen);
        sheet.show();
    }
    // The callback holds `this`. The sheets are locals of the test bodies, so they are gone before
    // the fixture.
    std::function<void(TopOffRule)> collect() {
        return [this](TopOffRule rule) { added.push_back(std::move(rule)); };
    }
    std::function<void()> count() {
        return [this] { ++cancels; };
    }
    // The sheet shares these objects with the test, so advancing `clock` and pumping `queue` here
    // moves the sheet's own timers.
    RuleSheetEnvironment environment() { return {urls, clock, queue}; }

    std::vector<TopOffRule> added;
    int cancels = 0;
    std::shared_ptr<RefusingUrls> urls = std::make_shared<RefusingUrls>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
};

TEST_F(RuleSheetsTest, CalendarSheetAddsTheTrimmedTitleOnceAndStaysUntilTakenDown) {
    CalendarRuleSheet sheet(collect(), count());
    show(sheet);
    // An untouched field disables Add without complaint. The message is for text that is there but
    // trims to nothing, like the three spaces below, and clearing the field takes it away again.
    EXPECT_FALSE(sheet.addButton().isEnabled());
    EXPECT_TRUE(sheet.titleMessage().isHidden());
    EXPECT_EQ(sheet.leadStepper().value(), 30);

    sheet.titleField().setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet.titleMessage().isHidden());
    EXPECT_EQ(sheet.titleMessage().text(), QStringLiteral("Title cannot be empty."));
    EXPECT_FALSE(sheet.addButton().isEnabled());
    sheet.titleField().clear();
    EXPECT_TRUE(sheet.titleMessage().isHidden());

    // The stepper moves in fives and stops at its ends.
    sheet.leadStepper().setValue(5);
    // 5 − 5 = 0 lies below the range, so the value stays at 5. At the top 120 + 5 is refused
    // likewise, and 120 − 5 = 115 shows the step size.
    sheet.leadStepper().stepDown();
    EXPECT_EQ(sheet.leadStepper().value(), 5);
    sheet.leadStepper().setValue(120);
    sheet.leadStepper().stepUp();
    EXPECT_EQ(sheet.leadStepper().value(), 120);
    sheet.leadStepper().stepDown();
    EXPECT_EQ(sheet.leadStepper().value(), 115);
    EXPECT_EQ(sheet.leadStepper().text(), QStringLiteral("115 minutes before"));

    sheet.titleField().setText(QStringLiteral("  Flight "));
    // Return in the field does the same as Add. The sheet stays up afterwards, so the second press
    // does reach it and must not hand over another rule.
    QTest::keyClick(&sheet.titleField(), Qt::Key_Return);
    sheet.addButton().click();  // a second press before the presenter takes it down
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].displayLabel(), "Calendar: \"Flight\" \u2014 115 min before");
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(sheet.isVisible()) << "the presenter closes the sheet";
}

TEST_F(RuleSheetsTest, CalendarDiscardFlow) {
    CalendarRuleSheet sheet(collect(), count());
    show(sheet);
    // Only the lead time changed, or only spaces typed: no question.
    sheet.leadStepper().stepUp();
    // The lead time now stands at 35 instead of 30, yet Cancel calls back at once: a changed lead
    // time doesn't count as input to lose.
    sheet.cancelButton().click();
    EXPECT_EQ(cancels, 1);
    sheet.titleField().setText(QStringLiteral("  "));
    QTest::keyClick(&sheet.titleField(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(sheet.discardAlert(), nullptr);

    sheet.titleField().setText(QStringLiteral("Demo"));
    // With real text in the field, Escape raises the alert and holds the cancel callback back
    // until Discard is chosen.
    QTest::keyClick(&sheet.titleField(), Qt::Key_Escape);
    ASSERT_NE(sheet.discardAlert(), nullptr);
    EXPECT_EQ(sheet.discardAlert()->windowTitle(), QStringLiteral("Discard changes?"));
    EXPECT_EQ(sheet.discardAlert()->text(), QStringLiteral("Your unsaved input will be lost."));
    answer(*sheet.discardAlert(), "Keep Editing");
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(sheet.titleField().text(), QStringLiteral("Demo"));
    // 35 is the default of 30 plus the single step at the start, so neither the earlier cancels
    // nor Keep Editing reset the form.
    EXPECT_EQ(sheet.leadStepper().value(), 35);

    // Keep Editing is no lasting answer: the next Cancel asks again.
    sheet.cancelButton().click();
    ASSERT_NE(sheet.discardAlert(), nullptr);
    answer(*sheet.discardAlert(), "Discard");
    EXPECT_EQ(cancels, 3);
    EXPECT_TRUE(added.empty());
}

TEST_F(RuleSheetsTest, GeofenceSheetShowsEachFieldsMessageAndAddsTheParsedPlace) {
    GeofenceRuleSheet sheet(collect(), count(), environment());
    show(sheet);
    EXPECT_FALSE(sheet.addButton().isEnabled());
    EXPECT_EQ(sheet.radiusStepper().text(), QStringLiteral("100 m"));
    // 100 m is the lower end, so stepping down changes nothing.
    sheet.radiusStepper().stepDown();
    EXPECT_EQ(sheet.radiusStepper().value(), 100);

    sheet.labelField().setText(QStringLiteral("  "));
    // 91.5 is a number outside the range, while "2,5" with its comma is not accepted as a number,
    // although 2.5 would be in range. Both cases get the field's range message.
    sheet.latitudeField().setText(QStringLiteral("91.5"));
    sheet.longitudeField().setText(QStringLiteral("2,5"));
    EXPECT_EQ(sheet.labelMessage().text(), QStringLiteral("Label cannot be empty."));
    EXPECT_EQ(sheet.latitudeMessage().text(), QStringLiteral("Enter a value between -90 and 90."));
    EXPECT_EQ(sheet.longitudeMessage().text(), QStringLiteral("Enter a value between -180 and 180."));
    for (TokenLabel* message : {&sheet.labelMessage(), &sheet.latitudeMessage(), &sheet.longitudeMessage()}) {
        EXPECT_FALSE(message->isHidden());
    }
    EXPECT_FALSE(sheet.addButton().isEnabled());
    // Return must not get round the disabled Add button.
    QTest::keyClick(&sheet.labelField(), Qt::Key_Return);
    EXPECT_TRUE(added.empty());

    sheet.labelField().setText(QStringLiteral(" Office "));
    sheet.latitudeField().setText(QStringLiteral("-33.86781"));
    sheet.longitudeField().setText(QStringLiteral("151.20736"));
    // One step is 50 m, which gives the 150 checked below.
    sheet.radiusStepper().stepUp();
    for (TokenLabel* message : {&sheet.labelMessage(), &sheet.latitudeMessage(), &sheet.longitudeMessage()}) {
        EXPECT_TRUE(message->isHidden());
    }
    ASSERT_TRUE(sheet.addButton().isEnabled());
    sheet.addButton().click();
    ASSERT_EQ(added.size(), 1u);
    const auto* place = added[0].geofence();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->label, "Office");
    // The doubles are compared exactly, so parsing must give the same value as the literal, with
    // no rounding to fewer decimals on the way.
    EXPECT_EQ(place->latitude, -33.86781);
    EXPECT_EQ(place->longitude, 151.20736);
    EXPECT_EQ(place->radiusMeters, 150);
}

// A coordinate field counts as soon as it holds text, even text like "x" that could never become a
// rule, whereas the label counts by its trimmed text.
TEST_F(RuleSheetsTest, GeofenceDiscardFlowCountsAnyCoordinateText) {
    GeofenceRuleSheet sheet(collect(), count(), environment());
    show(sheet);
    sheet.radiusStepper().stepUp();
    sheet.labelField().setText(QStringLiteral("   "));
    sheet.cancelButton().click();
    EXPECT_EQ(cancels, 1) << "a radius and a blank label are nothing to lose";

    sheet.longitudeField().setText(QStringLiteral("x"));
    QTest::keyClick(&sheet.longitudeField(), Qt::Key_Escape);
    ASSERT_NE(sheet.discardAlert(), nullptr);
    answer(*sheet.discardAlert(), "Keep Editing");
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(sheet.longitudeField().text(), QStringLiteral("x"));
    EXPECT_EQ(sheet.radiusStepper().value(), 150);
    sheet.cancelButton().click();
    answer(*sheet.discardAlert(), "Discard");
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(added.empty());
}

TEST_F(RuleSheetsTest, RefusedSettingsLinkShowsItsMessageForFourSecondsByText) {
    GeofenceRuleSheet sheet(collect(), count(), environment());
    show(sheet);
    // The clock moves first and the queue is pumped after it, so that work handed to the main
    // queue by an expired timer has run before the next check.
    auto settle = [&](std::chrono::milliseconds by) {
        clock->advance(by);
        queue->pump();
    };
    sheet.openLocationSettings();
    EXPECT_EQ(urls->opened,
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices"});
    EXPECT_FALSE(sheet.toast().isHidden());
    EXPECT_EQ(sheet.toast().text(),
              QStringLiteral("Couldn't open Settings — search for Location Services in System Settings."));

    // The same text again goes with the first showing's deadline.
    settle(2s);
    // The button leads to the same message two seconds into its first showing. At four seconds the
    // first deadline finds its own text and clears it, although the second showing is just two
    // seconds old.
    sheet.locationSettingsButton().click();
    settle(2s);
    EXPECT_TRUE(sheet.toast().isHidden());

    // A different text in between stays its own full four seconds.
    sheet.openLocationSettings();
    settle(3s);
    // This comes three seconds after the call above. That call's deadline passes one second later,
    // finds a different text and leaves it alone.
    sheet.showTransientToast("Something else");
    settle(1s);
    EXPECT_EQ(sheet.toast().text(), QStringLiteral("Something else"));
    // The new text has been up for 1 s; 1 + 2.9 = 3.9 s is still within its time, and the last 100
    // ms complete the four seconds.
    settle(2900ms);
    EXPECT_FALSE(sheet.toast().isHidden());
    settle(100ms);
    EXPECT_TRUE(sheet.toast().isHidden());
}

}  // namespace
}  // namespace pelmox
