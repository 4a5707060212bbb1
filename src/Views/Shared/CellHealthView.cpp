#include "Views/Shared/CellHealthView.h"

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

QWidget* cellRow(QWidget* parent, const CellHealthPresenter::Row& row) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(16, 0, 16, 0);
    auto* label = text(widget, row.label, SystemColors::primary(), {14});
    label->setOpacity(0.6);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(text(widget, row.readings,
                           row.highResistance ? ThemeColors::orange() : SystemColors::primary(),
                           {14, FontWeight::medium, FontDesign::standard, true}));
    widget->setAccessibleName(qtext(row.accessibilityLabel));
    infoTip(*widget, qtext(row.tip));
    return widget;
}

QWidget* balanceLine(QWidget* parent, const CellHealthPresenter& presenter) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("CellBalance"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addStretch(1);
    layout->addWidget(text(widget, presenter.verdict, presenter.verdictColor, {14, FontWeight::medium}));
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
    rebuild();
}

void CellHealthView::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!cells_) return;
    const CellHealthPresenter presenter = CellHealthPresenter::from(*cells_);
    for (const auto& row : presenter.rows) layout->addWidget(cellRow(this, row));
    layout->addWidget(balanceLine(this, presenter));
}

}  // namespace pelmox
