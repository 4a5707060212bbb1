/*
 * Finds the tab stops below a widget, sorts them by position and steps the keyboard focus through
 * such a list.
 */
#include "Views/Shared/FocusOrder.h"

#include <algorithm>

#include <QApplication>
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
        // Mapped to `root`, because positions within different parents cannot be compared.
        stops.push_back({child, child->mapTo(&root, QPoint(0, 0))});
    }
    // Only an equal y counts as the same row; stops at the same point keep the order of
    // findChildren.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    std::vector<QWidget*> widgets;
    widgets.reserve(stops.size());
    for (const Stop& stop : stops) widgets.push_back(stop.widget);
    return widgets;
}

bool moveFocusAmong(const std::vector<QWidget*>& stops, bool next) {
    if (stops.empty()) return false;
    const auto count = static_cast<long>(stops.size());
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    long index = 0;
    if (at == stops.end()) {
        index = next ? 0 : count - 1;
    } else {
        // Adding `count` keeps the sum from going negative: with 3 stops, going back from index 0
        // gives (0 - 1 + 3) % 3 = 2.
        index = ((at - stops.begin()) + (next ? 1 : -1) + count) % count;
    }
    stops[static_cast<std::size_t>(index)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace pelmox
