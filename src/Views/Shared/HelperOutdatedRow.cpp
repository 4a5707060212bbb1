/*
 * Shows one symbol and one sentence for a repair phase on a tinted plate. The constructor makes
 * the layout and the label once and then calls build(), which setPhase() calls again when the
 * phase differs; the label is reused while the symbol view is made anew.
 */
#include "Views/Shared/HelperOutdatedRow.h"

#include <QHBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

const FontSpec textFont{11};

}  // namespace

HelperOutdatedRow::HelperOutdatedRow(StaleHelperPhase phase, QWidget* parent)
    : TintedPlate({ThemeColors::orange()}, parent), phase_(phase) {
    setObjectName(QStringLiteral("HelperOutdatedRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    text_ = new TokenLabel(SystemColors::primary(), this);
    text_->setOpacity(0.8);
    text_->setWordWrap(true);
    setScaledFont(*text_, textFont);
    build();
}

QString HelperOutdatedRow::message(StaleHelperPhase phase) {
    return QString::fromStdString(helperOutdatedMessage(phase));
}

const char* HelperOutdatedRow::symbolName(StaleHelperPhase phase) {
    return phase == StaleHelperPhase::failed ? "exclamationmark.triangle.fill" : "arrow.triangle.2.circlepath";
}

void HelperOutdatedRow::setPhase(StaleHelperPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    build();
}

void HelperOutdatedRow::build() {
    // The layout made in the constructor must exist by now, hence the plain cast. Deleting a taken
    // item frees the layout's entry and leaves its widget alive, so text_ survives to be added
    // again after the new symbol.
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0)) delete item;
    delete symbol_;
    symbol_ = new SymbolView(symbolName(phase_), textFont, ThemeColors::orange(), 1, this);
    text_->setText(message(phase_));
    setAccessibleName(text_->text());
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1);
}

}  // namespace pelmox
