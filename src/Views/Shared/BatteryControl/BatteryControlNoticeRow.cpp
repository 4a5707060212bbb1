/*
 * Builds a notice row from a set of tints. A caller picks one of the static sets, the constructor
 * gives its plate to TintedPlate and spends the rest on the symbol and the label, and setText()
 * fills in the sentence later. The tints are read during construction only, so a row keeps its
 * look while its text changes.
 */
#include "Views/Shared/BatteryControl/BatteryControlNoticeRow.h"

#include <QHBoxLayout>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

BatteryControlNoticeRow::Tints BatteryControlNoticeRow::errorTints() {
    return {"xmark.octagon.fill", ThemeColors::red(), 0.85, {ThemeColors::red(), 0.1, 7, 0.4}};
}

BatteryControlNoticeRow::Tints BatteryControlNoticeRow::clamshellTints() {
    return {"laptopcomputer.slash", SystemColors::secondary(), 0.8, {SystemColors::secondary(), 0.08, 7, 0.25}};
}

BatteryControlNoticeRow::Tints BatteryControlNoticeRow::abortTints() {
    return {"exclamationmark.triangle.fill", ThemeColors::beige(), 0.85, {ThemeColors::beige(), 0.12, 7, 0.45}};
}

BatteryControlNoticeRow::Tints BatteryControlNoticeRow::warningTints() {
    return {"exclamationmark.triangle.fill", ThemeColors::orange(), 0.85, {ThemeColors::orange(), 0.1, 7, 0.4}};
}

BatteryControlNoticeRow::Tints BatteryControlNoticeRow::heatPauseTints() {
    return {"thermometer.high", ThemeColors::red(), 0.85, {ThemeColors::red(), 0.08, 7, 0.35}};
}

BatteryControlNoticeRow::Tints BatteryControlNoticeRow::blockedTints() {
    return {"info.circle", SystemColors::secondary(), 0.8, {SystemColors::secondary(), 0.08, 7, 0.25}};
}

// Only a plate, without symbol or text opacity: DischargeStatusRow passes it to its own
// TintedPlate base and builds its own contents on it.
TintedPlate::Style BatteryControlNoticeRow::dischargePlate() { return {ThemeColors::orange(), 0.12, 7, 0.45}; }

BatteryControlNoticeRow::BatteryControlNoticeRow(const Tints& tints, QWidget* parent)
    : TintedPlate(tints.plate, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    // Aligned to the top so that the symbol stays beside the first line when the sentence wraps
    // onto more.
    row->addWidget(new SymbolView(tints.symbol, {11, FontWeight::semibold}, tints.symbolColor, 1, this), 0,
                   Qt::AlignTop);
    label_ = new TokenLabel(SystemColors::primary(), this);
    label_->setOpacity(tints.textOpacity);
    label_->setWordWrap(true);
    setScaledFont(*label_, {11});
    // The stretch of 1 gives the label all the width the symbol leaves, and the text wraps within
    // that width.
    row->addWidget(label_, 1);
}

// The accessible name is read back from the label, so the spoken and the shown sentence stay the
// same.
void BatteryControlNoticeRow::setText(const std::string& text) {
    label_->setText(qtext(text));
    setAccessibleName(label_->text());
}

}  // namespace pelmox
