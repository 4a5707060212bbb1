/*
 * Lays out one label, optional symbol and value in a horizontal row. The constructor fixes the
 * label, symbol, tip and style, while setRow changes only the value, its colour and the accessible
 * names. A caller asks canShow first and needs a new view when it returns false.
 */
#include "Views/Popover/DetailRowView.h"

#include <QHBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr double labelOpacity = 0.7;
constexpr double symbolOpacity = 0.5;
constexpr double profilesOpacity = 0.6;
constexpr int spacing = 8;

// Profile lists get a smaller, monospaced face (11 against 12); every other style shares the
// second font.
FontSpec detailValueFont(DetailRow::ValueStyle style) {
    if (style == DetailRow::ValueStyle::profiles) {
        return {11, FontWeight::regular, FontDesign::monospaced};
    }
    return {12, FontWeight::regular, FontDesign::standard, true};
}

}  // namespace

DetailRowView::DetailRowView(const DetailRow& row, QWidget* parent) : QWidget(parent), row_(row) {
    setObjectName(QStringLiteral("DetailRow"));
    // A reserved row is hidden but keeps its place.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    label_ = new TokenLabel(SystemColors::primary(), this);
    label_->setObjectName(QStringLiteral("DetailRowLabel"));
    label_->setText(qtext(row.label));
    label_->setOpacity(labelOpacity);
    setScaledFont(*label_, {12});
    layout->addWidget(label_);
    // The stretch takes the spare width, pushing the symbol and the value to the right edge.
    layout->addStretch(1);
    if (row.symbol) {
        symbol_ = new SymbolView(*row.symbol, {11}, SystemColors::primary(), symbolOpacity, this);
        layout->addWidget(symbol_);
    }
    value_ = new TokenLabel(SystemColors::primary(), this);
    value_->setObjectName(QStringLiteral("DetailRowValue"));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const bool profiles = row.style == DetailRow::ValueStyle::profiles;
    // A long profile list keeps both ends readable.
    value_->setElided(true, profiles ? Qt::ElideMiddle : Qt::ElideRight);
    if (profiles) value_->setOpacity(profilesOpacity);
    setScaledFont(*value_, detailValueFont(row.style));
    layout->addWidget(value_, 0);
    // The first value goes through the same path as later updates, so value_ must exist by now.
    setRow(row);
    infoTip(*this, qtext(row.tip));
}

// Compares exactly the fields that the constructor alone applies. A value going from "80%" to
// "79%" passes, while a changed tip fails, because setRow would leave the old tip in place.
bool DetailRowView::canShow(const DetailRow& row) const {
    return row.label == row_.label && row.tip == row_.tip && row.symbol == row_.symbol &&
           row.style == row_.style;
}

void DetailRowView::setRow(const DetailRow& row) {
    row_ = row;
    value_->setText(qtext(row.value));
    // A row without a colour resets to primary, so the previous row's colour does not linger.
    value_->setColor(row.valueColor.value_or(SystemColors::primary()));
    value_->setAccessibleName(qtext(row.value));
    // Reads as one phrase, such as "Health: 91%", and carries the full value even where the
    // visible text is elided.
    setAccessibleName(qtext(row.label + ": " + row.value));
}

}  // namespace pelmox
