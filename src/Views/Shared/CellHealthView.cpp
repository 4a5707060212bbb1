/*
 * Keeps the cell labels in step with the latest reading while rebuilding as little as it can.
 * setCellHealth() drops a reading equal to the last, turns a new one into a CellHealthPresenter,
 * then either writes the figures into the existing labels or builds the rows afresh. rows_ runs
 * parallel to shown_->rows. The builders name the labels that change, and showReadings() finds
 * them again by those names.
 */
#include "Views/Shared/CellHealthView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ViewModels/Popover/CellHealthPresenter.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

TokenLabel* text(QWidget* parent, const std::string& content, const Color& color, FontSpec font) {
    auto* label = new TokenLabel(color, parent);
    label->setText(qtext(content));
    setScaledFont(*label, font);
    return label;
}

// Used both when a row is built and when it is refreshed, so a change of highResistance recolours
// the readings without a rebuild.
Color readingsColor(const CellHealthPresenter::Row& row) {
    return row.highResistance ? ThemeColors::orange() : SystemColors::primary();
}

QWidget* cellRow(QWidget* parent, const CellHealthPresenter::Row& row) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(16, 0, 16, 0);
    auto* label = text(widget, row.label, SystemColors::primary(), {14});
    label->setOpacity(0.6);
    layout->addWidget(label);
    layout->addStretch(1);
    auto* readings = text(widget, row.readings, readingsColor(row), {14, FontWeight::medium, FontDesign::standard, true});
    readings->setObjectName(QStringLiteral("CellReadings"));
    layout->addWidget(readings);
    widget->setAccessibleName(qtext(row.accessibilityLabel));
    infoTip(*widget, qtext(row.tip));
    return widget;
}

// Equal stretches on both sides keep the verdict centred. The line stays out of rows_, which holds
// cells only.
QWidget* balanceLine(QWidget* parent, const CellHealthPresenter& presenter) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("CellBalance"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addStretch(1);
    auto* verdict = text(widget, presenter.verdict, presenter.verdictColor, {14, FontWeight::medium});
    verdict->setObjectName(QStringLiteral("CellVerdict"));
    layout->addWidget(verdict);
    layout->addStretch(1);
    infoTip(*widget, QString::fromUtf8(CellHealthPresenter::verdictTip));
    return widget;
}

}  // namespace

CellHealthView::CellHealthView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CellHealthView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
}

void CellHealthView::setCellHealth(const std::optional<CellHealth>& cells) {
    // Nothing shown and no cells are alike: the layout starts empty.
    if (cells == cells_) return;
    cells_ = cells;
    std::optional<CellHealthPresenter> next;
    if (cells_) next = CellHealthPresenter::from(*cells_);
    // shown_ must hold the new presenter before showReadings() runs, as that reads from it. When
    // the cells vanish, next is empty and rebuild() clears the view.
    if (next && shown_ && sameRows(*next, *shown_)) {
        shown_ = std::move(next);
        showReadings();
        return;
    }
    shown_ = std::move(next);
    rebuild();
}

// From one reading to the next the same cells keep their rows; only the figures change.
bool CellHealthView::sameRows(const CellHealthPresenter& next, const CellHealthPresenter& shown) {
    // The four-iterator form also compares lengths, so three cells against four is a mismatch.
    // Label and tip are compared because showReadings() leaves both untouched.
    return std::equal(next.rows.begin(), next.rows.end(), shown.rows.begin(), shown.rows.end(),
                      [](const auto& a, const auto& b) { return a.label == b.label && a.tip == b.tip; });
}

// Needs a filled shown_ and one widget in rows_ per row, which sameRows() has established against
// the rows built last.
void CellHealthView::showReadings() {
    for (std::size_t i = 0; i < shown_->rows.size(); ++i) {
        const auto& row = shown_->rows[i];
        rows_[i]->setAccessibleName(qtext(row.accessibilityLabel));
        auto* readings = rows_[i]->findChild<TokenLabel*>(QStringLiteral("CellReadings"));
        readings->setColor(readingsColor(row));
        readings->setText(qtext(row.readings));
    }
    auto* verdict = findChild<TokenLabel*>(QStringLiteral("CellVerdict"));
    verdict->setColor(shown_->verdictColor);
    verdict->setText(qtext(shown_->verdict));
}

void CellHealthView::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // takeAt() hands over the layout item but not its widget, so both are deleted here. The
    // pointers in rows_ dangle from then on, hence the clear below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    if (!shown_) return;
    for (const auto& row : shown_->rows) {
        rows_.push_back(cellRow(this, row));
        layout->addWidget(rows_.back());
    }
    layout->addWidget(balanceLine(this, *shown_));
}

}  // namespace pelmox
