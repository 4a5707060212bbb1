/*
 * Paints in two stages: the plot goes into an image, and each paint event copies that image to the
 * screen and adds the hover line on top. Setters and event handlers do no drawing themselves; they
 * invalidate the image or request a repaint, and the next paintEvent decides through layerMatches
 * whether drawLayer has to run. Pointer events end in setHoverX, the one place that changes the
 * hover position and tells the listener.
 */
#include "Views/Charts/ProcessEnergyPlotWidget.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

ProcessEnergyPlotWidget::ProcessEnergyPlotWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("energyPlot"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would do
    // nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(ProcessEnergyChartModel::chartHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    placeholder_ = new TokenLabel(SystemColors::primary(), this);
    placeholder_->setObjectName(QStringLiteral("plotPlaceholder"));
    placeholder_->setText(qtext(ProcessEnergyChartModel::placeholderMessage));
    placeholder_->setOpacity(0.5);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    setScaledFont(*placeholder_, FontSpec{12});
    layout->addWidget(placeholder_);
    placeholder_->hide();
}

void ProcessEnergyPlotWidget::setModel(const ProcessEnergyChartModel* model) {
    model_ = model;
    const bool placeholder = !model_ || model_->showsPlaceholder();
    placeholder_->setVisible(placeholder);
    // mouseMoveEvent ignores the pointer while the placeholder shows, so an earlier line would
    // stay. model_ is already the new one when hoverChanged runs.
    if (placeholder) setHoverX(std::nullopt);
    // The same record and setting draw the same plot: the layer stays.
    if (model_ && model_->derivedRecord() == layerDerived_ &&
        model_->showIdleTime() == layerShowsIdleTime_) {
        // layerValid_ is left as it was, so an image invalidated by an earlier resize is still
        // redrawn.
        return;
    }
    invalidateLayer();
}

double ProcessEnergyPlotWidget::chartWidth() const { return std::max(1, width()); }

void ProcessEnergyPlotWidget::invalidateLayer() {
    layerValid_ = false;
    update();
}

void ProcessEnergyPlotWidget::drawLayer(Appearance appearance, double pixelRatio) {
    // Device pixels, rounded: 300 by 200 points at a ratio of 1.5 make 450 by 300.
    const QSize pixels = (QSizeF(size()) * pixelRatio).toSize();
    if (layer_.size() != pixels) layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(pixelRatio);
    // A new QImage holds undefined pixels and a reused one the previous plot.
    layer_.fill(Qt::transparent);
    QPainter painter(&layer_);
    QPainterCanvas canvas(painter, appearance);
    const CanvasSize canvasSize{static_cast<double>(width()), static_cast<double>(height())};
    if (!model_ || model_->showsPlaceholder()) {
        ProcessEnergyPlot::drawPlaceholder(canvas, canvasSize);
    } else {
        ProcessEnergyPlot::make(*model_, canvasSize).draw(canvas);
    }
    layerValid_ = true;
    layerDerived_ = model_ ? model_->derivedRecord() : nullptr;
    layerShowsIdleTime_ = model_ ? model_->showIdleTime() : true;
    layerAppearance_ = appearance;
    ++layerDraws_;
}

// Size is not compared because resizeEvent invalidates the layer; the pixel ratio is, as no
// handler here watches it.
bool ProcessEnergyPlotWidget::layerMatches(Appearance appearance, double pixelRatio) const {
    return layerValid_ && layerAppearance_ == appearance &&
           layer_.devicePixelRatio() == pixelRatio;
}

QRect ProcessEnergyPlotWidget::hoverStrip(double x) const {
    // For x = 100.7 the strip starts at 98 and covers the pixels 98 to 102, which leaves room for
    // antialiasing on both sides.
    return QRect(static_cast<int>(std::floor(x)) - 2, 0, 5, height());
}

void ProcessEnergyPlotWidget::paintEvent(QPaintEvent* event) {
    // An empty size would give a null image, which QPainter cannot open.
    if (width() <= 0 || height() <= 0) return;
    const Appearance appearance = appearanceOf(*this);
    const double pixelRatio = devicePixelRatioF();
    if (!layerMatches(appearance, pixelRatio)) drawLayer(appearance, pixelRatio);
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPointF(0, 0), layer_);
    if (hoverX_) {
        QPainterCanvas canvas(painter, appearance);
        ProcessEnergyPlot::drawHoverLine(canvas, *hoverX_, height());
    }
}

void ProcessEnergyPlotWidget::mouseMoveEvent(QMouseEvent* event) {
    if (model_ && !model_->showsPlaceholder()) {
        setHoverX(std::clamp(event->position().x(), 0.0, chartWidth()));
    }
    QWidget::mouseMoveEvent(event);
}

void ProcessEnergyPlotWidget::leaveEvent(QEvent* event) {
    setHoverX(std::nullopt);
    QWidget::leaveEvent(event);
}

void ProcessEnergyPlotWidget::resizeEvent(QResizeEvent* event) {
    invalidateLayer();
    QWidget::resizeEvent(event);
}

void ProcessEnergyPlotWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) invalidateLayer();
    QWidget::changeEvent(event);
}

void ProcessEnergyPlotWidget::setHoverX(std::optional<double> x) {
    // A purely vertical move ends here, without a repaint or a call to the listener.
    if (x == hoverX_) return;
    if (hoverX_) update(hoverStrip(*hoverX_));
    hoverX_ = x;
    if (hoverX_) update(hoverStrip(*hoverX_));
    // Called after hoverX_ is stored, so a listener that reads hoverX() gets the new position.
    if (hoverChanged) hoverChanged();
}

}  // namespace pelmox
