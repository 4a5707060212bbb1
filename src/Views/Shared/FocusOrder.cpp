#include "Views/Shared/FocusOrder.h"

#include <algorithm>

#include <QWidget>

namespace pelmox {

std::vector<QWidget*> tabStopsInReadingOrder(const QWidget& root) {
    struct Stop {
        QWidget* widget;
        QPoint at;
    };
    std::vector<Stop> stops;
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) == 0 || !child->isEnabled() || !child->isVisibleTo(&root)) continue;
        stops.push_back({child, child->mapTo(&root, QPoint(0, 0))});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    std::vector<QWidget*> widgets;
    widgets.reserve(stops.size());
    for (const Stop& stop : stops) widgets.push_back(stop.widget);
    return widgets;
}

void chainTabOrder(const std::vector<QWidget*>& stops) {
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace pelmox
