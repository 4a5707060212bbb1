/*
 * Lays out captioned figures as cells that share the width, with thin rules between them, over a
 * painted panel. Each new header is compared with the one kept: an equal one changes nothing, one
 * with the same captions and detail lines only brings new texts, and anything else tears the row
 * down and builds it again. The in-place path relies on two pointer lists filled during the build,
 * in which entry i belongs to cell i of the kept header.
 */
#include "Views/Charts/PowerFlowHeaderRow.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/ValueUnitLine.h"

namespace pelmox {
namespace {

constexpr FontSpec kFlowCaptionFont{9, FontWeight::semibold, FontDesign::standard, false, 1.4};
constexpr FontSpec kFlowBusCurrentFont{10, FontWeight::regular, FontDesign::monospaced};
constexpr double kFlowPanelRadius = 8;

FontSpec flowValueFont(bool compact) {
    return {compact ? 12.0 : 16.0, FontWeight::semibold, FontDesign::rounded, true};
}
FontSpec flowUnitFont(bool compact) { return {compact ? 9.0 : 10.0, FontWeight::medium}; }

// The 1 pt separator between cells, 5 pt short of the row's top and bottom.
class FlowCellRule final : public QWidget {
  public:
    explicit FlowCellRule(QWidget* parent) : QWidget(parent) {
        setObjectName("rule");
        setFixedWidth(1);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // In a row 40 points high the rule runs from 5 to 35.
        painter.fillRect(QRectF(0, 5, 1, height() - 10),
                         resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.07));
    }
};

// The object names "value" and "detail" are more than labels: rebuild() finds the two widgets by
// them among the cell's direct children. Renaming one, or nesting it deeper, would leave a null
// pointer in the row's lists.
QWidget* makeFlowCell(const PowerFlowHeader::Cell& cell, bool compact, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("cell");
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(2);
    auto* caption = new TokenLabel(SystemColors::primary(), widget);
    caption->setObjectName("caption");
    caption->setOpacity(0.42);
    caption->setMinimumScaleFactor(0.8);
    setScaledFont(*caption, kFlowCaptionFont);
    caption->setText(qtext(cell.caption));
    column->addWidget(caption);

    auto* value = new ValueUnitLine(flowValueFont(compact), flowUnitFont(compact), widget);
    value->setObjectName("value");
    value->setMinimumScaleFactor(0.7);
    value->setValue(qtext(cell.value), cell.valueColor, cell.valueOpacity);
    if (cell.unit) value->setUnit(qtext(*cell.unit));
    column->addWidget(value);

    if (cell.detail) {
        auto* detail = new TokenLabel(SystemColors::primary(), widget);
        detail->setObjectName("detail");
        detail->setOpacity(0.55);
        setScaledFont(*detail, kFlowBusCurrentFont);
        detail->setText(qtext(*cell.detail));
        column->addWidget(detail);
    }
    return widget;
}

// From one reading to the next only the figures change: the cells keep their widgets.
bool sameLines(const PowerFlowHeader& next, const PowerFlowHeader& shown) {
    // With both ends given, std::equal is false for lists of different length, so a cell that
    // comes or goes leads to a rebuild. Units are left out because showFigures() can set and clear
    // them in place.
    return std::equal(next.cells.begin(), next.cells.end(), shown.cells.begin(), shown.cells.end(),
                      [](const auto& a, const auto& b) {
                          return a.caption == b.caption && a.detail.has_value() == b.detail.has_value();
                      });
}

}  // namespace

PowerFlowHeaderRow::PowerFlowHeaderRow(QWidget* parent) : QWidget(parent) {
    setObjectName("topRow");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
}

void PowerFlowHeaderRow::setHeader(const PowerFlowHeader& header, bool compact) {
    if (built_ && header == header_ && compact == compact_) return;
    // Has to be worked out before the kept header and flag are overwritten below. A change of
    // `compact` rules out the in-place path because the value and unit fonts are chosen only when
    // a cell is made.
    const bool sameCells = built_ && compact == compact_ && sameLines(header, header_);
    header_ = header;
    compact_ = compact;
    built_ = true;
    if (sameCells) {
        showFigures();
    } else {
        rebuild();
    }
}

void PowerFlowHeaderRow::rebuild() {
    // Deleting a layout item does not delete its widget, so both are deleted, rules as well as
    // cells. The lists cleared next would otherwise point to dead widgets.
    while (auto* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    values_.clear();
    details_.clear();
    for (std::size_t i = 0; i < header_.cells.size(); ++i) {
        // A rule goes before each cell but the first: four cells get three rules.
        if (i > 0) row_->addWidget(new FlowCellRule(this));
        auto* cell = makeFlowCell(header_.cells[i], compact_, this);
        values_.push_back(cell->findChild<ValueUnitLine*>("value", Qt::FindDirectChildrenOnly));
        // Null is stored for a cell without a detail, which keeps the index equal to the cell's.
        details_.push_back(cell->findChild<TokenLabel*>("detail", Qt::FindDirectChildrenOnly));
        row_->addWidget(cell, 1);
    }
    updateGeometry();
    update();
}

// Valid only after sameLines() has held for this header: the lists then have one entry per cell,
// and a cell with a detail has a label to put it in.
void PowerFlowHeaderRow::showFigures() {
    for (std::size_t i = 0; i < header_.cells.size(); ++i) {
        const auto& cell = header_.cells[i];
        values_[i]->setValue(qtext(cell.value), cell.valueColor, cell.valueOpacity);
        values_[i]->setUnit(cell.unit ? std::optional(qtext(*cell.unit)) : std::nullopt);
        if (cell.detail) details_[i]->setText(qtext(*cell.detail));
    }
}

void PowerFlowHeaderRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // The stroke lies inside the panel's edge.
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    // The 1 point pen is centred on a path half a point inside the edge, so it covers the
    // outermost point and nothing is cut off. The radius shrinks by the same half, from 8 to 7.5,
    // to keep the corners concentric.
    panel.addRoundedRect(inner, kFlowPanelRadius - 0.5, kFlowPanelRadius - 0.5);
    painter.fillPath(panel, resolvedColor(SystemColors::primary(), appearance, 0.035));
    painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.07), 1));
    painter.drawPath(panel);
}

}  // namespace pelmox
