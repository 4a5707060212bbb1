// The shortcut sheet: "Run" hands over the chosen percentage, Return and Escape answer for the
// two buttons, and every sheet starts at 80 with its guide open.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "Support/QtTestApplication.h"
#include "Views/Shared/BatteryControl/ChargeLimitShortcutSheet.h"
#include "Views/Shared/ActionButton.h"

namespace pelmox {
namespace {

// Shows a sheet without a presenter and records what its two callbacks receive. The sheet only
// reports a choice or a cancel and stays open afterwards, so one sheet can answer several keys or
// clicks in a row. Closing it is a separate call that reports nothing.
class ChargeLimitShortcutSheetTest : public ::testing::Test {
protected:
    // A widget can only be built once the application object exists, so it is created before any
    // sheet.
    ChargeLimitShortcutSheetTest() { test::qtApplication(); }

    std::unique_ptr<ChargeLimitShortcutSheet> makeSheet() {
        // The callbacks write into the fixture, which outlives the sheet because each test holds
        // the sheet in a local variable.
        auto sheet = std::make_unique<ChargeLimitShortcutSheet>([this](int percent) { selected.push_back(percent); },
                                                                [this] { ++cancels; });
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->show();
        return sheet;
    }

    std::vector<int> selected;
    int cancels = 0;
};

TEST_F(ChargeLimitShortcutSheetTest, RunWithoutTouchingThePickerPasses80) {
    auto sheet = makeSheet();
    ASSERT_EQ(sheet->segments().size(), 5u);
    EXPECT_EQ(sheet->segments().front()->text(), QStringLiteral("80%"));
    EXPECT_EQ(sheet->segments().back()->text(), QStringLiteral("100%"));
    sheet->runButton()->click();
    EXPECT_EQ(selected, std::vector<int>{80});
    EXPECT_TRUE(sheet->isVisible()) << "the presenter closes the sheet, never the sheet itself";
}

TEST_F(ChargeLimitShortcutSheetTest, ReturnRunsTheChoiceAndEscapeCancels) {
    auto sheet = makeSheet();
    sheet->segments().back()->click();
    EXPECT_EQ(sheet->selection(), 100);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(selected, std::vector<int>{100});
    // The same sheet answers again, since Return did not close it. The selection is still 100, so
    // a cancel that also ran the choice would show up as a second entry.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(selected, std::vector<int>{100}) << "Escape passes nothing";
    for (const int percent : selected) EXPECT_TRUE(percent == 80 || percent % 5 == 0);
}

TEST_F(ChargeLimitShortcutSheetTest, EverySheetStartsAt80WithTheGuideOpen) {
    auto first = makeSheet();
    EXPECT_TRUE(first->guideExpanded());
    first->guideToggle()->click();
    EXPECT_FALSE(first->guideExpanded());
    // Moves the choice off 80 and leaves the guide folded. A second sheet that shared or
    // remembered either would then fail the checks below.
    first->segments()[2]->click();
    first->dismiss();
    EXPECT_EQ(cancels, 0) << "dismissing reports nothing";

    auto second = makeSheet();
    EXPECT_TRUE(second->guideExpanded());
    EXPECT_EQ(second->selection(), 80);
}

}  // namespace
}  // namespace pelmox
