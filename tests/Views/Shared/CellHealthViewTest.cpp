/*
 * Feeds one CellHealthView a series of readings and checks the label texts, the colours, the
 * accessible name and whether a label widget outlives an update. The steps share the view, so each
 * one starts from the rows that the step before left behind.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Shared/CellHealthView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// Texts come in the order findChildren walks the object tree; the tests count on two labels for
// each cell, title then figures, with the verdict on the balance last.
QStringList texts(const CellHealthView& view) {
    QStringList shown;
    for (const auto* label : view.findChildren<TokenLabel*>()) shown << label->text();
    return shown;
}

// Each reading brings new voltages: the rows stay (an open tip survives) and take the figures;
// another number of cells builds the rows again.
TEST(CellHealthViewTest, ANewReadingKeepsTheRowsAndShowsItsFigures) {
    test::qtApplication();
    CellHealthView view;
    view.setCellHealth(CellHealth{{4.12, 4.11}, {45, 46}, {5100, 5090}});
    EXPECT_EQ(texts(view), (QStringList{"Cell 1:", "4.12V | 45mΩ | 5100mAh", "Cell 2:",
                                        "4.11V | 46mΩ | 5090mAh", "Balanced ✓"}));
    // Index 1 is the figures label of cell 1. The QPointer turns null if the view deletes that
    // label, which is how a rebuild would show.
    QPointer<TokenLabel> firstReadings = view.findChildren<TokenLabel*>()[1];

    view.setCellHealth(CellHealth{{4.13, 3.50}, {45, 80}, {5100, 5090}});
    ASSERT_FALSE(firstReadings.isNull());
    EXPECT_EQ(texts(view), (QStringList{"Cell 1:", "4.13V | 45mΩ | 5100mAh", "Cell 2:",
                                        "3.50V | 80mΩ | 5090mAh", "Imbalanced ⚠"}));
    const auto labels = view.findChildren<TokenLabel*>();
    EXPECT_EQ(labels[3]->color(), ThemeColors::orange()) << "the high resistance in orange";
    EXPECT_EQ(labels[1]->color(), SystemColors::primary());
    EXPECT_EQ(labels[3]->parentWidget()->accessibleName(), "Cell 2, 3.50 volts, 80 milliohms, 5090 milliamp hours, high resistance");

    view.setCellHealth(CellHealth{{4.1}, {45}, {5100}});
    EXPECT_EQ(texts(view), (QStringList{"Cell 1:", "4.10V | 45mΩ | 5100mAh", "Balanced ✓"}));
    view.setCellHealth(std::nullopt);
    EXPECT_TRUE(texts(view).isEmpty());
}

}  // namespace
}  // namespace pelmox
