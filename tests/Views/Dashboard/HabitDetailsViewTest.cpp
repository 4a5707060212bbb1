/*
 * Checks how a habit grade is explained: the sheet with its factor rows, the grade history chart,
 * and the dashboard card that opens the sheet. The first two cases build the sheet and the chart
 * directly from hand-made factors and daily snapshots. The last puts the same kind of data into
 * the view model, opens a whole dashboard window, and follows the sheet from the card's button to
 * its closing, where the model's flag and the sheet must agree.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QTest>

#include "Models/Settings/DevMode.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Dashboard/DashboardGridView.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Dashboard/HabitDetailsSheet.h"
#include "Views/Dashboard/HabitGradeHistoryChartView.h"
#include "Views/Dashboard/HabitScoreCardBody.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// The map sorts by key, which puts High SoC Exposure before Temperature; the sheet uses an order
// of its own, with Temperature second. Two entries are not scores out of 100: the "n/a" and the
// confidence line.
const std::map<std::string, std::string> gradeFactors{{"Charge Depth", "80/100"},
                                                       {"Temperature", "60/100"},
                                                       {"High SoC Exposure", "85/100"},
                                                       {"Cycle Pattern", "n/a"},
                                                       {"Data Confidence", "62% \u00b7 18 temp days"}};

// Grades alternate from the oldest day, B on even positions and C+ on odd ones. An even count
// therefore starts at B and ends at C+, and a single snapshot is a B.
std::vector<HabitGradeSnapshot> dailyGrades(std::size_t count) {
    std::vector<HabitGradeSnapshot> snapshots;
    // 2026-01-01T00:00:00Z.
    WallTime day{std::chrono::seconds(1767225600)};
    for (std::size_t i = 0; i < count; ++i) {
        snapshots.push_back({day, i % 2 == 0 ? "B" : "C+", {}});
        day += std::chrono::hours(24);
    }
    return snapshots;
}

// The search is recursive, so labels inside nested rows are found; a name that matches nothing
// gives an empty list.
QStringList texts(const QWidget& root, const QString& name) {
    QStringList found;
    for (auto* label : root.findChildren<TokenLabel*>(name)) found.push_back(label->text());
    return found;
}

class HabitDetailsViewTest : public test::ViewModelFixture {
  protected:
    HabitDetailsViewTest() {
        test::qtApplication();
        services.mainQueue = mainQueue;
        services.clock = clock;
    }
    // The window goes first, and its leftover events run while the services and states it was
    // given still exist.
    ~HabitDetailsViewTest() override {
        window.reset();
        test::processPostedEvents();
    }

    DevMode devMode{defaults};
    TooltipState tips;
    DashboardServices services;
    std::unique_ptr<DashboardWindow> window;
};

TEST_F(HabitDetailsViewTest, TheSheetExplainsTheScoredFactorsAndEscapeDismissesIt) {
    int dismissed = 0;
    HabitDetailsSheet sheet({"C-", gradeFactors, ThemeColors::yellow()}, [&dismissed] { ++dismissed; });
    // Lets show() run its layout and visibility steps without putting anything on the screen.
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet.width(), 460);
    EXPECT_TRUE(sheet.summary().text().startsWith(QStringLiteral("Below average")));
    // 60 is the lowest of the three readable scores, 80, 60 and 85, and the summary names that
    // factor.
    EXPECT_TRUE(sheet.summary().text().contains(QStringLiteral("The temperature sub-score (60/100)")));
    EXPECT_EQ(texts(sheet, QStringLiteral("HabitDetailsConfidence")),
              QStringList{QStringLiteral("Data confidence: 62% \u00b7 18 temp days")});
    // Three readable factors, in their order; "n/a" gets no row.
    EXPECT_EQ(texts(sheet, QStringLiteral("HabitFactorScore")),
              (QStringList{QStringLiteral("80/100"), QStringLiteral("60/100"), QStringLiteral("85/100")}));
    EXPECT_EQ(texts(sheet, QStringLiteral("HabitFactorExplanation")).size(), 3);
    // 85 explains without a suggestion.
    EXPECT_EQ(texts(sheet, QStringLiteral("HabitFactorAction")).size(), 2);
    EXPECT_EQ(sheet.closeButton().accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(sheet.closeButton().focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    QTest::keyClick(&sheet, Qt::Key_Escape);
    // Escape runs the callback once and also hides the sheet; the object is on the stack, so it
    // can still be asked afterwards.
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(HabitDetailsViewTest, TheChartShowsAPlaceholderUntilTwoSnapshotsAndLabelsFourDates) {
    HabitGradeHistoryChartView chart(dailyGrades(1), ThemeColors::blue());
    EXPECT_EQ(chart.chartRow(), nullptr);
    EXPECT_NE(chart.findChild<QWidget*>(QStringLiteral("HabitGradeChartPlaceholder")), nullptr);

    chart.setSnapshots(dailyGrades(10), ThemeColors::blue());
    ASSERT_NE(chart.chartRow(), nullptr);
    // Ten days give positions 0 to 9, and the four labels sit at 0, 3, 6 and 9, so the first and
    // last days are both named.
    EXPECT_EQ(chart.dateLabels(), (QStringList{QStringLiteral("Jan 1"), QStringLiteral("Jan 4"), QStringLiteral("Jan 7"),
                                               QStringLiteral("Jan 10")}));
    EXPECT_EQ(chart.chartRow()->accessibleName(), QStringLiteral("Battery habit grade trend"));
    // Position 9 is odd, so the current grade is C+; the first was B, and going from B to C+ reads
    // as declining.
    EXPECT_EQ(chart.chartRow()->accessibleDescription(),
              QStringLiteral("Current grade C+, trend declining over 10 daily samples"));
    auto* current = chart.findChild<TokenLabel*>(QStringLiteral("HabitGradeCurrent"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(), QStringLiteral("C+"));

    chart.setSnapshots(dailyGrades(2), ThemeColors::green());
    EXPECT_EQ(chart.dateLabels(), (QStringList{QStringLiteral("Jan 1"), QStringLiteral("Jan 2")}));
    // `current` was looked up before the snapshots were replaced, so the chart must reuse its
    // label while the row stays.
    EXPECT_EQ(current->color(), ThemeColors::green());
    chart.setSnapshots({}, ThemeColors::green());
    EXPECT_EQ(chart.chartRow(), nullptr);
}

TEST_F(HabitDetailsViewTest, TheHabitCardOpensTheSheetAndEscapeClosesIt) {
    DisplayState display = DisplayState::loading();
    display.habitScore = "C-";
    display.habitScoreColor = ThemeColors::yellow();
    display.habitScoreFactors = gradeFactors;
    display.habitScoreHistory = dailyGrades(12);
    // Set before the window exists, so the card has its grade and history from its first build.
    viewModel->displayState.set(display);
    window = std::make_unique<DashboardWindow>(DashboardEnvironment{*viewModel, settings, notifications, tips, devMode, services});
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(1100, 1600);
    window->show();
    test::processPostedEvents();

    DashboardContentView& content = window->content();
    DashboardCardView* card = content.grid().card("habitScore");
    ASSERT_NE(card, nullptr);
    auto* body = dynamic_cast<HabitScoreCardBody*>(card->body());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->chart().snapshots().size(), 12u);
    EXPECT_EQ(body->whyButton().accessibleName(), QStringLiteral("Why this grade"));
    EXPECT_TRUE(body->whyButton().focusPolicy() & Qt::TabFocus);

    body->whyButton().click();
    test::processPostedEvents();
    auto* sheet = dynamic_cast<HabitDetailsSheet*>(content.habitDetailsSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(content.model().showHabitDetails.get());
    EXPECT_TRUE(sheet->summary().text().contains(QStringLiteral("temperature")));

    QTest::keyClick(sheet, Qt::Key_Escape);
    test::processPostedEvents();
    // Closing has to clear the model's flag as well as remove the sheet. The old `sheet` pointer
    // is not used again; it is looked up anew below.
    EXPECT_FALSE(content.model().showHabitDetails.get());
    EXPECT_EQ(content.habitDetailsSheet(), nullptr);

    // Return on the focused button opens it again; the close button ends it the same way.
    body->whyButton().setFocus();
    QTest::keyClick(&body->whyButton(), Qt::Key_Return);
    test::processPostedEvents();
    sheet = dynamic_cast<HabitDetailsSheet*>(content.habitDetailsSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->closeButton().click();
    test::processPostedEvents();
    EXPECT_EQ(content.habitDetailsSheet(), nullptr);
}

}  // namespace
}  // namespace pelmox
