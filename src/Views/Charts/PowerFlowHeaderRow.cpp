#include "Views/Charts/PowerFlowHeaderRow.h"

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
        painter.fillRect(QRectF(0, 5, 1, height() - 10),
                         resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.07));
    }
};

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
    header_ = header;
    compact_ = compact;
    built_ = true;
    rebuild();
}

void PowerFlowHeaderRow::rebuild() {
    while (auto* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < header_.cells.size(); ++i) {
        if (i > 0) row_->addWidget(new FlowCellRule(this));
        row_->addWidget(makeFlowCell(header_.cells[i], compact_, this), 1);
    }
    updateGeometry();
    update();
}

void PowerFlowHeaderRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // The stroke lies inside the panel's edge.
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(inner, kFlowPanelRadius - 0.5, kFlowPanelRadius - 0.5);
    painter.fillPath(panel, resolvedColor(SystemColors::primary(), appearance, 0.035));
    painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.07), 1));
    painter.drawPath(panel);
}

}  // namespace pelmox
