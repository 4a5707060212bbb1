/*
 * Checks two small pieces of the popover: a section that stacks padded rows above an optional
 * footnote, and the badge that shows a habit grade. The tests build the widgets directly, with no
 * popover around them, and read layout, text, colours and tips back through accessors. The fixture
 * makes sure a Qt application exists first, because Qt widgets cannot be created without one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLayout>

#include "Support/QtTestApplication.h"
#include "ViewModels/Popover/HabitScorePresenter.h"
#include "Views/Popover/DetailRowView.h"
#include "Views/Popover/DetailRowsSection.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Popover/HabitGradeBadge.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

class DetailRowsSectionTest : public ::testing::Test {
  protected:
    void SetUp() override { test::qtApplication(); }
};

TEST_F(DetailRowsSectionTest, RowsSectionPadsTheRowsAndEndsWithItsFootnote) {
    DetailRowsSection section(4, QStringLiteral("What the grade measures."));
    section.setRows(HabitScorePresenter::factorRows({{"Temperature", "A"}, {"Cycle Pattern", "B"}}));
    const QMargins margins = section.layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(16, 4, 16, 4));
    ASSERT_EQ(section.rows().rows().size(), 2u);
    EXPECT_EQ(section.rows().rows()[1]->value().text(), QStringLiteral("B"));
    EXPECT_NE(TipAttachment::of(*section.rows().rows()[0]), nullptr);
    ASSERT_NE(section.footnote(), nullptr);
    EXPECT_EQ(section.footnote()->text(), QStringLiteral("What the grade measures."));
    EXPECT_DOUBLE_EQ(section.footnote()->opacity(), 0.35);
    // Positions mean nothing until the layout has run, so the section is sized, shown and its
    // posted events delivered before the footnote is compared with the rows.
    section.resize(340, section.sizeHint().height());
    section.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(section.footnote()->geometry().top(), section.rows().geometry().bottom());

    // Without a footnote text there is no label at all, so users of footnote() must allow for
    // null.
    EXPECT_EQ(DetailRowsSection().footnote(), nullptr);
}

TEST_F(DetailRowsSectionTest, GradeBadgeFollowsTheGrade) {
    // A fill lighter than 0.6 takes a black letter, any other a white one.
    const Color light = Color::fixed("light", RGBAColor::fromWhite(0.61));
    // The badge is made without a parent, so the unique_ptr owns it.
    std::unique_ptr<StatusBadge> badge(makeHabitGradeBadge({"A", light}));
    EXPECT_EQ(badge->text(), QStringLiteral("A"));
    EXPECT_EQ(badge->badgeStyle().fill, light);
    EXPECT_FALSE(badge->badgeStyle().stroke.has_value());
    EXPECT_EQ(badge->foreground().resolved(Appearance::dark), RGBAColor::fromWhite(0));
    auto* tip = dynamic_cast<InfoTip*>(TipAttachment::of(*badge));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->model().text(), HabitScorePresenter::badgeTip);

    const Color dark = Color::fixed("dark", RGBAColor::fromWhite(0.6));
    // The fill is exactly 0.6, which is not lighter than the limit, so the letter turns white,
    // while 0.61 above gave black. The same badge is restyled, not a new one made.
    showHabitGrade(*badge, {"D", dark});
    EXPECT_EQ(badge->text(), QStringLiteral("D"));
    EXPECT_EQ(badge->badgeStyle().fill, dark);
    EXPECT_EQ(badge->foreground().resolved(Appearance::dark), RGBAColor::fromWhite(1));
}

}  // namespace
}  // namespace pelmox
