#include "Views/Shared/PaintedBackdrop.h"

#include <QWidget>

namespace pelmox {

PaintedBackdrop::Under PaintedBackdrop::under(const QWidget& widget) {
    for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (auto* backdrop = dynamic_cast<PaintedBackdrop*>(up)) return {backdrop, widget.mapTo(up, QPoint(0, 0))};
        if (up->isWindow() || up->autoFillBackground() || up->testAttribute(Qt::WA_OpaquePaintEvent)) return {};
    }
    return {};
}

}  // namespace pelmox
