/*
 * Builds the small widgets that steps are assembled from, with symbolTextRow combining stepText
 * and symbolColumn. Each function returns a new widget owned by `parent`; with a null parent it
 * belongs to the caller until a layout or another widget adopts it.
 */
#include "Views/Shared/SetupSteps/StepWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/SetupSteps/StepColors.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

TokenLabel* stepText(const QString& text, const FontSpec& font, const Color& color, double opacity, bool wraps,
                     QWidget* parent) {
    auto* label = new TokenLabel(color, parent);
    label->setText(text);
    label->setOpacity(opacity);
    label->setWordWrap(wraps);
    // A wrapped label must not be squeezed below the height its lines need, so its hint becomes
    // the minimum.
    if (wraps) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setScaledFont(*label, font);
    return label;
}

QWidget* symbolColumn(const std::string& symbol, const FontSpec& font, const Color& color, int columnWidth,
                      int topPadding, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setFixedWidth(columnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, topPadding, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SymbolView(symbol, font, color, 1, column), 0, Qt::AlignHCenter | Qt::AlignTop);
    // Takes up the height left over in a tall row, so the symbol stays level with the first line
    // of text.
    layout->addStretch(1);
    return column;
}

TintedPlate* controlCard(double cornerRadius, int padding, QWidget* parent) {
    auto* plate = new TintedPlate({StepColors::controlBackground(), 1, cornerRadius}, parent);
    // Margins set on the widget itself inset whatever layout the caller later installs on the
    // plate.
    plate->setContentsMargins(padding, padding, padding, padding);
    return plate;
}

QWidget* symbolTextRow(const std::string& symbol, const QString& title, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(symbolColumn(symbol, {15}, SystemColors::accent(), 24, 0, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // An empty title adds no label, so the text starts at the top without a blank line or the
    // 2-point gap.
    if (!title.isEmpty()) texts->addWidget(stepText(title, {12, FontWeight::medium}, SystemColors::label(), 1, false, row));
    texts->addWidget(stepText(text, StepFonts::caption, SystemColors::secondaryLabel(), 1, true, row));
    // The texts get all the width that remains: in a row 300 wide, 300 - 24 - 12 = 264.
    layout->addLayout(texts, 1);
    return row;
}

}  // namespace pelmox
