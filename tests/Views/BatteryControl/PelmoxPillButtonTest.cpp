// The pill as a widget: hover follows the pointer whatever the enabled state, the pointing hand
// only over an enabled pill, a regular label that never shrinks, a compact one that does, and a
// capsule-shaped hit area.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Shared/BatteryControl/PelmoxPillButton.h"

namespace pelmox {
namespace {

// Feeds synthetic enter, leave and click events to a single pill and reads back its look, cursor
// and label size. The hover state is stored apart from the enabled state, and the look is worked
// out from both, which is why a pill can be hovered without looking so. Label tests drive the size
// through resize, since the label's scale depends on the width left for it.
class PelmoxPillButtonTest : public ::testing::Test {
protected:
    PelmoxPillButtonTest() { test::qtApplication(); }

    static std::unique_ptr<PelmoxPillButton> make(bool compact, const QString& title = QStringLiteral("Force discharge")) {
        auto pill = std::make_unique<PelmoxPillButton>(
            title, PelmoxPillButtonStyle{ThemeColors::orange(), "arrow.down.to.line", false, compact, false});
        pill->setAttribute(Qt::WA_DontShowOnScreen);
        return pill;
    }

    // Sends the event straight to the widget, so the result does not depend on where the real
    // pointer is. The centre lies inside the capsule whatever the size.
    static void enter(PelmoxPillButton& pill) {
        const QPointF centre = QRectF(pill.rect()).center();
        QEnterEvent event(centre, centre, centre);
        QApplication::sendEvent(&pill, &event);
    }

    static void leave(PelmoxPillButton& pill) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&pill, &event);
    }
};

TEST_F(PelmoxPillButtonTest, ADisabledPillFollowsThePointerButNeverLooksHovered) {
    auto pill = make(false);
    pill->resize(pill->sizeHint());
    pill->setEnabled(false);
    pill->show();
    enter(*pill);
    EXPECT_TRUE(pill->isHovered());
    // A scale of 1.0 means no growth on hover; the same hovered pill reaches 1.015 once it is
    // enabled.
    EXPECT_EQ(pill->targetLook().scale, 1.0);
    EXPECT_EQ(pill->currentLook().gradientStart, 0.06);
    EXPECT_EQ(pill->cursor().shape(), Qt::ArrowCursor) << "the cursor is left alone";

    // Enabled again under the pointer: hover-active without a new enter.
    pill->setEnabled(true);
    EXPECT_EQ(pill->targetLook().scale, 1.015);
    leave(*pill);
    EXPECT_FALSE(pill->isHovered());
    // A fresh enter on the enabled pill, because the earlier one came while it was disabled and
    // left the cursor as it was.
    enter(*pill);
    EXPECT_EQ(pill->cursor().shape(), Qt::PointingHandCursor);
    leave(*pill);
    EXPECT_EQ(pill->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PelmoxPillButtonTest, ARegularLabelNeverShrinksAndACompactOneShrinksToThreeQuarters) {
    auto regular = make(false);
    EXPECT_EQ(regular->minimumSizeHint(), regular->sizeHint()) << "grows to fit its label";

    auto compact = make(true, QStringLiteral("Topping up to 100%…"));
    const int natural = compact->font().pixelSize();
    compact->resize(compact->sizeHint());
    EXPECT_EQ(compact->labelPixelSize(), natural);
    // Takes 20 points from the natural width, enough to force some shrinking but not to pass the
    // floor.
    compact->resize(compact->sizeHint().width() - 20, compact->sizeHint().height());
    EXPECT_LT(compact->labelPixelSize(), natural);
    EXPECT_GE(compact->labelPixelSize(), natural * 0.75);
    // The minimum width is where the scale reaches its floor of 0.75: a natural size of 12 pixels,
    // for instance, would stop at 9.
    compact->resize(compact->minimumSizeHint());
    EXPECT_DOUBLE_EQ(compact->labelPixelSize(), natural * 0.75) << "then it is truncated";
}

TEST_F(PelmoxPillButtonTest, OnlyTheCapsuleTakesClicks) {
    auto pill = make(false);
    pill->resize(pill->sizeHint());
    pill->show();
    QSignalSpy clicked(pill.get(), &QAbstractButton::clicked);
    // A capsule's ends are half circles with a radius of half its height. At a height of 24, for
    // example, the end's centre is (12, 12), and (2, 2) lies about 14.1 away, outside the radius
    // of 12, though still inside the widget's rectangle.
    QTest::mouseClick(pill.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicked.count(), 0) << "the corner lies outside the capsule";
    QTest::mouseClick(pill.get(), Qt::LeftButton, {}, pill->rect().center());
    EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
}  // namespace pelmox
