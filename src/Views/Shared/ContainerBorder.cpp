/*
 * Stretches a transparent child widget over its content and strokes a rounded rectangle in it. An
 * event filter on the content follows its resizes and new children, while an observer on the
 * store's enabled signal shows or hides the border.
 */
#include "Views/Shared/ContainerBorder.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>

#include "Models/Settings/ContainerBorderStore.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Shared/SharedContainerBorders.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/GuiThread.h"

namespace pelmox {

// The caller never deletes the result: the border is a child of `content`, which destroys it along
// with its other children.
ContainerBorder* ContainerBorder::attach(QWidget& content, double cornerRadius, Color color,
                                         double lineWidth, ContainerBorderStore& store) {
    return new ContainerBorder(content, cornerRadius, std::move(color), lineWidth, store);
}

ContainerBorder* ContainerBorder::attach(QWidget& content, double cornerRadius, Color color,
                                         double lineWidth) {
    return attach(content, cornerRadius, std::move(color), lineWidth, sharedContainerBorders());
}

ContainerBorder::ContainerBorder(QWidget& content, double cornerRadius, Color color,
                                 double lineWidth, ContainerBorderStore& store)
    : QWidget(&content),
      content_(content),
      cornerRadius_(cornerRadius),
      color_(std::move(color)),
      lineWidth_(lineWidth) {
    setObjectName(QStringLiteral("ContainerBorder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Set once here because the filter only hears of later resizes.
    setGeometry(content.rect());
    content.installEventFilter(this);
    setVisible(store.enabled.get());
    raise();
    enabledObserver_ =
        observeOnGuiThread(store.enabled, this, [this](bool enabled) { setVisible(enabled); });
}

// Ends the observation while the widget is still whole, as the callback calls setVisible on it.
ContainerBorder::~ContainerBorder() { enabledObserver_.reset(); }

bool ContainerBorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &content_) {
        if (event->type() == QEvent::Resize) setGeometry(content_.rect());
        // Children added later must not cover the border.
        if (event->type() == QEvent::ChildAdded) raise();
    }
    // False lets the content handle the event as usual; the filter only watches.
    return false;
}

void ContainerBorder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path moves inwards to keep the whole line within the
    // widget.
    const CanvasRect line =
        insetForInnerStroke({0, 0, double(width()), double(height())}, lineWidth_);
    painter.setPen(QPen(resolvedColor(color_, appearanceOf(*this)), lineWidth_, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    // Insetting the shape shrinks its corners by the same amount.
    const double radius = std::max(0.0, cornerRadius_ - lineWidth_ / 2);
    // A corner radius of 8 with a line of 1 gives 7.5 here; a radius below half the line width
    // gives square corners.
    painter.drawRoundedRect(QRectF(line.x, line.y, line.width, line.height), radius, radius);
}

}  // namespace pelmox
