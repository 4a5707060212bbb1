/*
 * Builds a card's reorder menu from a description of the moves open to it and pops it up where a
 * context menu is requested. Each request calls the maker again, so the enabled items fit the
 * card's place at that moment, and fills a new menu.
 */
#include "Views/Dashboard/CardContextMenu.h"

#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

#include "Views/Drawing/FontScaling.h"

namespace pelmox {
namespace {

void addReorderItem(QMenu& menu, const char* label, const std::function<void()>& action, bool enabled) {
    QAction* item = menu.addAction(QCoreApplication::translate("CardContextMenu", label));
    item->setEnabled(enabled);
    // An empty function would throw when called, so such an item stays unconnected.
    if (action) QObject::connect(item, &QAction::triggered, &menu, [action] { action(); });
}

}  // namespace

QMenu* makeCardReorderMenu(const CardReorderMenu& spec, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("CardReorderMenu"));
    addReorderItem(*menu, "Move Forward", spec.moveForward, spec.canMoveForward);
    addReorderItem(*menu, "Move Back", spec.moveBack, spec.canMoveBack);
    menu->addSeparator();
    // The two flags settle all four items: a card with canMoveBack false has both "Move Back" and
    // "Move to First" disabled.
    addReorderItem(*menu, "Move to First", spec.moveToFirst, spec.canMoveBack);
    addReorderItem(*menu, "Move to Last", spec.moveToLast, spec.canMoveForward);
    return menu;
}

void cardReorderMenu(QWidget& view, std::function<CardReorderMenu()> make) {
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&view, &QWidget::customContextMenuRequested, &view, [&view, make](const QPoint& at) {
        QMenu* menu = makeCardReorderMenu(make(), &view);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A window of its own: it takes the dashboard's dark look and text scale from the card.
        menu->setPalette(view.window()->palette());
        menu->setFont(scaledFont(FontSpec{13}, view));
        menu->popup(view.mapToGlobal(at));
    });
}

}  // namespace pelmox
