/*
 * Lays out metric rows, headlines, chips and dividers off screen and checks their geometry, shown
 * text and colours. The row tests go through layOut(), which sizes and shows a widget and then
 * lets Qt deliver pending events, so widths and cut texts are read after the layout has settled.
 * The headline test puts its widget in a host that carries the text scale, and resizes that host
 * to squeeze the number. The remaining tests read properties straight after construction, without
 * showing anything.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>

#include "Models/Settings/TextScaleStore.h"
#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Shared/Eyebrow.h"
#include "Views/Shared/MetricDivider.h"
#include "Views/Shared/MetricHeadline.h"
#include "Views/Dashboard/MetricRow.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/LineLimitedLabel.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

const std::string longValue =
    "An adapter description far longer than any card is wide, with many words that keep going and going well past "
    "three lines of the narrow value column on the right of the row";

// A widget laid out at `width`, off screen.
template <typename W>
void layOut(W& widget, int width) {
    // Has to be set before show(), so that the widget is laid out as if visible without a window
    // opening.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    // A widget that wraps has a height that depends on its width, so its plain size hint could be
    // too low or too high at `width`.
    widget.resize(width, widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
    widget.show();
    QApplication::processEvents();
}

class MetricWidgetsTest : public ::testing::Test {
  protected:
    // Runs before each test body, because widgets and font metrics need a QApplication to exist
    // first.
    MetricWidgetsTest() { test::qtApplication(); }
};

TEST_F(MetricWidgetsTest, AOneLineRowKeepsItsLabelAndCutsTheValue) {
    MetricRow row({"bolt.fill", "Adapter", longValue});
    layOut(row, 300);
    EXPECT_EQ(row.label().width(), row.label().sizeHint().width()) << "the label never shrinks";
    const QString shown = row.shownValue();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026"))) << shown.toStdString();
    // The left side counts UTF-16 units and the right side bytes; they compare fairly because
    // longValue is pure ASCII.
    EXPECT_LT(shown.size(), static_cast<qsizetype>(longValue.size()));
    EXPECT_LT(row.valueWidget().height(), 2 * row.valueWidget().fontMetrics().lineSpacing()) << "one line";
    EXPECT_GE(row.height(), 22);
}

TEST_F(MetricWidgetsTest, AWrappingRowBreaksTheValueOverAtMostThreeLinesFromTheTop) {
    MetricRow row({"bolt.fill", "Adapter", longValue, std::nullopt, std::nullopt, MetricStatus::neutral, false, true});
    layOut(row, 300);
    // The cast is unchecked, so it relies on the flags above giving the row a LineLimitedLabel;
    // the status colour test casts the value of a row without those flags to TokenLabel.
    auto& value = static_cast<LineLimitedLabel&>(row.valueWidget());
    const QStringList lines = value.lines(value.width());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(value.height(), 3 * value.fontMetrics().lineSpacing());
    EXPECT_EQ(row.label().y(), 0) << "the label stays at the top";

    // A short value is one line.
    MetricRow shortRow({"bolt.fill", "Adapter", "96 W", std::nullopt, std::nullopt, MetricStatus::neutral, true, true});
    layOut(shortRow, 300);
    // Asks how the text would break at a width of 200, whatever width the row gave the value.
    EXPECT_EQ(static_cast<LineLimitedLabel&>(shortRow.valueWidget()).lines(200).size(), 1);
}

TEST_F(MetricWidgetsTest, TheValueTakesTheStatusColourBeforeItsOwn) {
    // Teal is the value's own colour, yet the bad status must win and give red; the neutral status
    // set below lets teal through.
    MetricRow row({"bolt.fill", "Health", "71%", std::nullopt, ThemeColors::teal(), MetricStatus::bad});
    EXPECT_EQ(static_cast<TokenLabel&>(row.valueWidget()).color(), ThemeColors::red());
    row.setValue("92%", MetricStatus::neutral, ThemeColors::teal());
    EXPECT_EQ(static_cast<TokenLabel&>(row.valueWidget()).color(), ThemeColors::teal());
}

TEST_F(MetricWidgetsTest, TheHeadlineNumberFollowsTheTextScaleAndShrinksBeforeItIsCut) {
    QWidget host;
    TextScaleStore store;
    store.multiplier.set(1.2);
    new HostEnvironment(host, DynamicTypeSize::large, store);
    auto* layout = new QHBoxLayout(&host);
    // Without margins the headline gets the host's full width, so the host widths set below are
    // also the headline's.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* headline = new MetricHeadline({"100%", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         MetricHeadlineSize::display},
                                        &host);
    layout->addWidget(headline);
    layOut(host, 600);
    EXPECT_EQ(headline->numberFont().pixelSize(), 67) << "56 × 1.2 = 67.2 points";
    EXPECT_EQ(headline->shownNumberPointSize(), 67);

    // Narrower than the number: it shrinks, never below 0.6 of its size, and then ends in "…".
    const int fullWidth = QFontMetrics(headline->numberFont()).horizontalAdvance(QStringLiteral("100%"));
    // Multiplies before dividing, since 8 / 10 alone is 0 in integers. This leaves about 80% of
    // the number's width plus 12, which is too narrow for the full size but wide enough at a
    // reduced one, so the text must stay whole.
    host.resize(fullWidth * 8 / 10 + 12, host.height());
    QApplication::processEvents();
    EXPECT_LT(headline->shownNumberPointSize(), 67);
    EXPECT_GE(headline->shownNumberPointSize(), 67 * 0.6 - 1e-9);
    EXPECT_EQ(headline->shownNumber(), QStringLiteral("100%"));
    // A third of the full width is less than the 0.6 limit can fit, so the size stops at 67 × 0.6
    // = 40.2 and the text is cut instead.
    host.resize(fullWidth / 3, host.height());
    QApplication::processEvents();
    EXPECT_NEAR(headline->shownNumberPointSize(), 67 * 0.6, 1e-9);
    EXPECT_TRUE(headline->shownNumber().endsWith(QStringLiteral("\u2026")));
}

TEST_F(MetricWidgetsTest, AChipWithoutAColourIsElectricBlueAndUpperCase) {
    MetricHeadline headline({"12 W", std::string("charging"), std::string("Fast charge")});
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(headline.chip(), nullptr);
    EXPECT_EQ(headline.chip()->color(), DashboardColors::electricBlue());
    EXPECT_EQ(headline.chip()->text(), QStringLiteral("FAST CHARGE"));
    ASSERT_NE(headline.subtitle(), nullptr);
    EXPECT_EQ(headline.subtitle()->text(), QStringLiteral("charging"));
    EXPECT_EQ(headline.subtitle()->textFormat(), Qt::PlainText);

    MetricHeadline plain({"B"});
    EXPECT_EQ(plain.chip(), nullptr);
    EXPECT_EQ(plain.subtitle(), nullptr);
}

TEST_F(MetricWidgetsTest, EyebrowAndDividerKeepTheirShape) {
    Eyebrow eyebrow("Battery health");
    EXPECT_EQ(eyebrow.label().text(), QStringLiteral("BATTERY HEALTH"));
    MetricDivider divider;
    // The divider has been neither shown nor resized, so its height must already be settled by
    // construction.
    EXPECT_EQ(divider.height(), 5) << "one point with two above and two below";
}

}  // namespace
}  // namespace pelmox
