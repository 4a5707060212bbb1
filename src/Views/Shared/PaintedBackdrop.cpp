/*
 * Finds the backdrop beneath a widget by climbing its parents and uses it to decide whether the
 * widget can be opaque. adoptOpacity() stores the decision in the widget's opaque-paint attribute,
 * which layUnder() reads at paint time.
 */
#include "Views/Shared/PaintedBackdrop.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace pelmox {

namespace {
constexpr const char* adoptsProperty = "pelmoxAdoptsBackdrop";
}  // namespace

PaintedBackdrop::Under PaintedBackdrop::under(const QWidget& widget) {
    for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        // Composed apart and laid on translucently: what is under it is painted after all.
        if (up->graphicsEffect()) return {};
        // The backdrop test comes before the background tests, so a backdrop that is itself a
        // window or opaque is still found.
        if (auto* backdrop = dynamic_cast<PaintedBackdrop*>(up)) return {backdrop, widget.mapTo(up, QPoint(0, 0))};
        if (up->isWindow() || up->autoFillBackground() || up->testAttribute(Qt::WA_OpaquePaintEvent) ||
            dynamic_cast<const PaintsOwnBackground*>(up)) {
            return {};
        }
    }
    return {};
}

bool PaintedBackdrop::adoptOpacity(QWidget& widget) {
    const bool holds = under(widget).backdrop != nullptr;
    widget.setAttribute(Qt::WA_OpaquePaintEvent, holds);
    // The mark is set even when no backdrop was found, so readoptWithin() can reconsider the
    // widget later.
    widget.setProperty(adoptsProperty, true);
    return holds;
}

void PaintedBackdrop::readoptWithin(QWidget& root) {
    // The search covers all descendants but not root itself.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->property(adoptsProperty).toBool()) continue;
        adoptOpacity(*widget);
        widget->update();
    }
}

void PaintedBackdrop::layUnder(QPainter& painter, const QWidget& widget) {
    if (!widget.testAttribute(Qt::WA_OpaquePaintEvent)) return;
    const Under found = under(widget);
    if (found.backdrop) {
        found.backdrop->paintBackdrop(painter, QRect(found.offset, widget.size()));
    } else {
        painter.fillRect(widget.rect(), widget.palette().window());
    }
}

}  // namespace pelmox
